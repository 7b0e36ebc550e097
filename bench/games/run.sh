#!/usr/bin/env bash
# Installing a 200 MB game package from loopback, from the request to an installed game:
# ours (one pass: the digest of the "ED" signature computed while the bytes arrive, nothing
# of the archive read before the signature holds) beside `curl -o` + `minisign -V` +
# `tar -x` of the same file run one after the other. Also our peak memory above the
# process's floor (a run that does nothing). Medians over BENCH_RUNS runs (default 5).
# Needs the test build (make build-test).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/test/bin/brambledock-games-bench"
server_bin="$root/build/test/bin/brambledock-update-bench"
size_mb=${BENCH_PACKAGE_MB:-200}
runs=${BENCH_RUNS:-5}
source "$root/bench/lib.sh"
bench_needs_built "$bench" "$server_bin"
bench_needs_tools minisign curl zstd
bench_work

echo "Preparing a ${size_mb} MB package and its signature in $work …"
mkdir -p "$work/content/bin" "$work/files"
printf '#!/bin/sh\necho bench\n' > "$work/content/bin/game"
chmod 755 "$work/content/bin/game"
head -c "${size_mb}M" /dev/urandom > "$work/content/data.bin"
installed=$(find "$work/content" -type f -printf '%s\n' | awk '{ t += $1 } END { print t }')
tar -C "$work/content" --zstd -cf "$work/files/package.tar.zst" bin data.bin
rm -rf "$work/content"
package="$work/files/package.tar.zst"
size=$(stat -c %s "$package")
minisign -G -W -p "$work/games.pub" -s "$work/games.key" >/dev/null
minisign -S -s "$work/games.key" -m "$package" -x "$work/package.minisig" \
  -t "game:7 version:1.0.0 launch:bin/game installed_size:$installed platform:linux-x86_64" >/dev/null

bench_serve "$server_bin" "$work/files"
url="http://127.0.0.1:$port/package.tar.zst"
cat "$package" > /dev/null # warm the page cache

bench_reset() {
  rm -rf "$work/games" "$work/tool"
  mkdir -p "$work/tool/out"
}

# Measures a command (bench_runs) and prints its line.
measure() { # label, command...
  local label=$1
  shift
  if ! bench_runs "$@"; then
    printf "%-44s FAILED (exit %s): %s\n" "$label" "$status" "$(head -c 300 "$work/stderr")"
    return
  fi
  awk -v l="$label" -v s="$seconds" -v m="$mib" 'BEGIN { printf "%-44s %8.3f s %9.1f MiB\n", l, s, m }'
}

printf "\n%s runs each, medians\n" "$runs"
printf "%-44s %10s %13s\n" "install a ${size_mb} MB package" "time" "peak memory"
measure "brambledock-games-bench idle (floor)" "$bench" idle
floor_mib=$mib
measure "brambledock-games-bench install" "$bench" install "$work/games" 7 1.0.0 "$url" "$size" "$installed" \
  "$work/package.minisig" "$work/games.pub"
ours_s=$seconds ours_mib=$mib
# The same three steps with the usual tools, one after the other (the shell's own time counts:
# it is what running them in turn costs).
measure "curl -o + minisign -V + tar -x" sh -c '
  curl -sS -o "$1/package" "$2" &&
  minisign -V -q -p "$3" -m "$1/package" -x "$4" &&
  tar -C "$1/out" --zstd -xf "$1/package"' sh "$work/tool" "$url" "$work/games.pub" "$work/package.minisig"
ref_s=$seconds

time_ratio=$(ratio "$ours_s" "$ref_s")
above=$(awk -v a="$ours_mib" -v b="$floor_mib" 'BEGIN { printf "%.1f", a - b }')
met=$([[ $(at_most "$time_ratio" 0.9) == yes && $(at_most "$above" 32) == yes ]] && echo yes || echo no)
summary "install a ${size_mb} MB game package from loopback: time / memory above idle" \
  "$(s3 "$ours_s") s / ${above} MiB" "curl + minisign -V + tar -x $(s3 "$ref_s") s" \
  "${time_ratio}×" "≤ 0.9× / ≤ 32 MiB" "$met"
