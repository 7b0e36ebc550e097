#!/usr/bin/env bash
# Installs everything the build, the product and the tests need on a Debian 12 machine
# (with --windows, also what the Windows cross build needs).
# Idempotent: packages already present and npm trees already in step are left alone,
# so `make run` and `make test` can call it every time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy
  # desktop host
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking libsodium-dev
  libbrotli-dev libarchive-dev nlohmann-json3-dev
  # game patches: zstd deltas against the installed files (make-patch and the applier)
  libzstd-dev
  # linked into the sanitizer build of the update tests (src/update/CMakeLists.txt)
  libgnutls28-dev
  # reference store server (Boost.Beast and Asio are header-only; TLS through OpenSSL);
  # cpp-httplib is for tests and benchmarks only: the loopback servers of the updater's
  # tests and benchmark, the client of the store's tests (the updater itself uses libsoup)
  libboost-dev libssl-dev libcpp-httplib-dev libsqlite3-dev sqlite3
  # its catalogue answer kept gzip-compressed (Brotli: libbrotli-dev above); its metrics
  # (prometheus-cpp's core) and promtool, which checks them
  zlib1g-dev prometheus-cpp-dev prometheus
  # its second database engine (libpq), and the server the tests start on a private socket
  libpq-dev postgresql
  # the store tests that cut the network to that server (as root; skipped without it)
  nftables
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing (make fuzz): clang with its libFuzzer and sanitizer runtimes
  clang-14 libclang-rt-14-dev
  xvfb xauth webkit2gtk-driver dbus-x11 minisign nsis msitools time openssl
  wrk nginx-light hyperfine curl ca-certificates
  # game packages: tar.zst archives (the demo packages, the games bench); the demo game's window
  # test finds and presses its window (xdotool)
  zstd xdotool
  # Debian packages: dpkg-shlibdeps, lintian, systemd-analyze for the store's unit, and
  # hardening-check (devscripts) for the executables
  dpkg-dev lintian systemd devscripts
  # fonts, so the window draws the interface's emoji and text as designed
  fonts-noto-color-emoji fonts-dejavu-core
  # interface
  nodejs npm
)

# The Windows build (make windows, make test-windows) only, with --windows: MinGW-w64 cross
# compiler, Wine (64-bit alone: no i386 multiarch) to run its tests, makensis and wixl for its
# installers; the third-party libraries are built from Debian's source packages
# (scripts/windows-deps.sh), the WebView2 SDK comes from NuGet. Its journeys under Xvfb find
# and press the dialog and keep screenshots as PNG, and write the stand-in page's messages
# with jq.
if [[ ${1:-} == --windows ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 wixl autoconf automake libtool xdotool x11-apps netpbm jq)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js and npm may come from outside Debian's archive (a newer node on PATH);
# only install Debian's when no node is found at all.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ $p == nodejs || $p == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  # On a fresh machine another package manager (automatic updates at boot) may hold apt's
  # locks: wait for them, within a bound, instead of failing at once.
  lock_seconds=${BRAMBLEDOCK_APT_LOCK_SECONDS:-600}
  deadline=$((SECONDS + lock_seconds))
  said_wait=""
  say_wait() {
    [[ -n $said_wait ]] || echo "install-deps: another package manager holds apt's lock; waiting for it (at most $lock_seconds s)"
    said_wait=1
  }
  # apt_get ARGS...: apt-get with what is left of the bound. apt-get waits for dpkg's lock
  # itself (DPkg::Lock::Timeout), but `update` fails at once on the package lists' lock, so a
  # lock failure is tried again here until the bound.
  apt_get() {
    local errors status
    while true; do
      [[ $($sudo apt-get -o DPkg::Lock::Timeout=0 -qq check 2>&1) != *'Could not get lock'* ]] || say_wait
      status=0
      errors=$(DEBIAN_FRONTEND=noninteractive $sudo apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" 2>&1 >/dev/null) ||
        status=$?
      ((status != 0)) || return 0
      if grep -q 'Could not get lock' <<<"$errors" && ((SECONDS < deadline)); then
        say_wait
        sleep 5
        continue
      fi
      printf '%s\n' "$errors" >&2
      return "$status"
    done
  }
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}"
fi

# npm trees: reinstall only when the lock file changed since the last install.
for dir in ui tests/e2e; do
  [[ -f "$root/$dir/package.json" ]] || continue
  stamp="$root/$dir/node_modules/.install-stamp"
  if [[ ! -f $stamp || "$root/$dir/package-lock.json" -nt $stamp ]]; then
    echo "install-deps: npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
    mkdir -p "$(dirname "$stamp")" && touch "$stamp"
  fi
done
