#!/usr/bin/env bash
# The download queue and the bandwidth limit, on brambledock-games-bench from loopback:
# three 200 MB packages put in the queue (one transfer at a time) beside the same three
# installed one after another; then one transfer held at 1, 5 and 20 Mo/s for
# BENCH_LIMIT_SECONDS each (default 60), its bytes against the limit (target ±5 %).
# Medians over BENCH_RUNS runs (default 5). Needs the test build (make build-test).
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

# The queue's cost: the same package signed for three games (the promise names the game), all
# three queued with one transfer at a time, beside the same three installed in turn.
queued_args=()
for id in 11 12 13; do
  minisign -S -s "$work/games.key" -m "$package" -x "$work/package-$id.minisig" \
    -t "game:$id version:1.0.0 launch:bin/game installed_size:$installed platform:linux-x86_64" >/dev/null
  queued_args+=("$id" "$url" "$size" "$installed" "$work/package-$id.minisig")
done
printf "\n%-44s %10s %13s\n" "three ${size_mb} MB packages" "time" "peak memory"
measure "one after another" "$bench" sequence "$work/games" "$work/games.pub" "${queued_args[@]}"
sequence_s=$seconds
measure "in the download queue" "$bench" queue "$work/games" "$work/games.pub" "${queued_args[@]}"
queue_s=$seconds
queue_ratio=$(ratio "$queue_s" "$sequence_s")
summary "three ${size_mb} MB packages through the download queue" "$(s3 "$queue_s") s" \
  "one after another $(s3 "$sequence_s") s" "${queue_ratio}×" "≤ 1.05×" "$(at_most "$queue_ratio" 1.05)"
printf "%-44s %8s×\n" "queue / one after another" "$queue_ratio"

# The limit: a sparse file (zeros, nothing to read from the disk) big enough for the fastest
# limit, one transfer held at each limit; only the bytes and the clock count, not the package.
hold_seconds=${BENCH_LIMIT_SECONDS:-60}
hold_size=$(awk -v s="$hold_seconds" 'BEGIN { printf "%d", 20e6 * s * 1.5 + 1e6 }')
truncate -s "$hold_size" "$work/files/held.bin"
rm -f "$work/files/package.tar.zst"
printf "\none transfer held for %s s under the bandwidth limit\n" "$hold_seconds"
printf "%-10s %14s %14s %10s %9s\n" "limit" "bytes" "limit × time" "Mo/s" "off by"
for limit in 1 5 20; do
  rm -rf "$work/held"
  read -r bytes elapsed < <("$bench" hold "$work/held" "http://127.0.0.1:$port/held.bin" "$hold_size" "$limit" \
    "$hold_seconds")
  read -r expected rate off within < <(awk -v b="$bytes" -v e="$elapsed" -v l="$limit" 'BEGIN {
    x = l * 1e6 * e; o = (b / x - 1) * 100
    printf "%d %.3f %+.2f %s\n", x, b / e / 1e6, o, (o >= -5 && o <= 5) ? "yes" : "no" }')
  printf "%-10s %14s %14s %10s %8s%%\n" "$limit Mo/s" "$bytes" "$expected" "$rate" "$off"
  summary "one transfer held at $limit Mo/s for ${hold_seconds} s: bytes against the limit" "$rate Mo/s" \
    "$limit Mo/s" "${off} %" "±5 %" "$within"
done
rm -rf "$work/held"
