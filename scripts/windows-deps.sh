#!/usr/bin/env bash
# Builds the third-party C/C++ libraries of the Windows program from Debian's own source
# packages, with the MinGW-w64 cross compiler, into build/windows-deps/prefix (static
# libraries, headers, pkg-config and CMake files). Each package is pinned to the version the
# Linux build uses and rebuilt only when its pin changes, so a second run does nothing.
#
# The source packages come through a deb-src entry made from the machine's own apt sources
# (the same archives, suites and keys as its deb entries); no host is named here.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/windows-deps"
prefix="$deps/prefix"
jobs=${JOBS:-2}
triple=x86_64-w64-mingw32
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

# source package, version
pins=(
  "libsodium 1.0.18-1+deb12u1"
  "brotli 1.0.9-2"
  "googletest 1.12.1-0.2"
  "nlohmann-json3 3.11.2-2"
  "zlib 1:1.2.13.dfsg-1"
  "libarchive 3.6.2-1+deb12u5"
  "libzstd 1.5.4+dfsg2-5+deb12u1"
)

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

ensure_deb_src() {
  local list=/etc/apt/sources.list.d/brambledock-deb-src.sources
  [[ -f $list ]] && return
  echo "windows-deps: adding deb-src entries from the machine's apt sources" >&2
  local tmp
  tmp=$(mktemp)
  # deb822 files: every enabled stanza of type deb becomes the same stanza of type deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != "$list" ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /Types:[^\n]*deb([ \n]|$)/ && !/Enabled: *no/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
    "$f" >>"$tmp"
  done
  # One-line sources: each "deb" line becomes a "deb-src" line.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed 's/^[[:space:]]*deb[[:space:]]/deb-src /' >>"$tmp.list" || true
  done
  $sudo install -m 0644 "$tmp" "$list"
  if [[ -s $tmp.list ]]; then
    $sudo install -m 0644 "$tmp.list" /etc/apt/sources.list.d/brambledock-deb-src.list
  fi
  rm -f "$tmp" "$tmp.list"
  $sudo apt-get update -qq
}

# Unpacks the pinned source package into $deps/src/<name>-<version> and prints that folder.
fetch_source() {
  local name=$1 version=$2
  local dir="$deps/src/$name-${version//:/_}" # make cannot take a colon in a path
  if [[ ! -f $dir/.unpacked ]]; then
    ensure_deb_src
    rm -rf "$dir" "$deps/download/$name"
    mkdir -p "$deps/download/$name" "$deps/src"
    (cd "$deps/download/$name" && apt-get source --download-only -qq --only-source "$name=$version" >&2)
    dpkg-source --no-check -x "$deps/download/$name"/*.dsc "$dir" >&2
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

cmake_build() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >&2
  nice -n 10 cmake --build "$build" -j "$jobs" >&2
  cmake --install "$build" >&2
}

build_libsodium() {
  local src=$1
  # Debian ships the source without a generated configure script.
  (cd "$src" && { [[ -x configure ]] || autoreconf -fi >/dev/null 2>&1; } && ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CC=$triple-gcc-posix >/dev/null &&
    nice -n 10 make -j "$jobs" >/dev/null && make install >/dev/null)
}

build_brotli() {
  cmake_build "$1" "$deps/build/brotli" -DBROTLI_DISABLE_TESTS=ON
  # This version always builds DLLs as well, and names the static libraries "-static"; its
  # pkg-config files name the plain ones. Keep the static ones under the plain names.
  local lib
  for lib in brotlicommon brotlidec brotlienc; do
    mv -f "$prefix/lib/lib$lib-static.a" "$prefix/lib/lib$lib.a"
    rm -f "$prefix/lib/lib$lib.dll.a" "$prefix/bin/lib$lib.dll"
  done
}

build_googletest() {
  cmake_build "$1" "$deps/build/googletest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
}

build_zlib() {
  # Debian's source lacks the resource file of zlib's DLL: the static library alone, installed
  # by hand under the plain name others look for.
  local build="$deps/build/zlib"
  cmake -S "$1" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= >&2
  nice -n 10 cmake --build "$build" -j "$jobs" --target zlibstatic >&2
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$1/zlib.h" "$build/zconf.h" "$prefix/include/"
  cp "$build/libzlibstatic.a" "$prefix/lib/libz.a"
}

build_libarchive() {
  # ZIP reading is all the updater asks of it: deflate through zlib, no other codec, no
  # tools, and only the static library (installed by hand, under the plain name).
  local build="$deps/build/libarchive"
  cmake -S "$1" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= -DENABLE_TEST=OFF -DENABLE_TAR=OFF \
    -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_CNG=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_UNZIP=OFF -DENABLE_WERROR=OFF >&2
  nice -n 10 cmake --build "$build" -j "$jobs" --target archive_static >&2
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$1/libarchive/archive.h" "$1/libarchive/archive_entry.h" "$prefix/include/"
  cp "$build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$build/build/pkgconfig/libarchive.pc" "$prefix/lib/pkgconfig/"
}

build_libzstd() {
  # Game patches only decode (and the tests encode) in one thread: no programs, no DLL, no
  # threads, no legacy formats.
  cmake_build "$1/build/cmake" "$deps/build/libzstd" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
}

build_nlohmann-json3() {
  cmake_build "$1" "$deps/build/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

is_built() {
  local stamp="$prefix/.built-$1"
  [[ -f $stamp && $(cat "$stamp") == "$2" ]]
}

build_pin() {
  local name=$1 version=$2 src
  is_built "$name" "$version" && return
  echo "windows-deps: building $name $version for Windows"
  src=$(fetch_source "$name" "$version")
  "build_$name" "$src"
  echo "$version" >"$prefix/.built-$name"
}

mkdir -p "$prefix"
for pin in "${pins[@]}"; do
  read -r name version <<<"$pin"
  is_built "$name" "$version" || { ensure_deb_src; break; }
done

# libsodium's build (the first pin) is mostly its long, one-process configure script, and
# libarchive's too: libsodium goes beside the others (libarchive needs zlib, so they keep
# their order), which keeps both cores busy.
read -r name version <<<"${pins[0]}"
build_pin "$name" "$version" &
first=$!
for pin in "${pins[@]:1}"; do
  read -r name version <<<"$pin"
  build_pin "$name" "$version"
done
wait "$first"
