#!/usr/bin/env bash
# The updater against the usual tools, on one 200 MB release, in one run:
#   verification: ours beside `minisign -V`, for both signature kinds
#   download from loopback: ours (streamed to a private file) beside `curl -o /dev/null` and `curl -o <file>`
# Each line: wall time and peak resident memory, as /usr/bin/time measures any process.
# Needs the test build (make build-test): build/test/bin/brambledock-update-bench.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/test/bin/brambledock-update-bench"
size_mb=${BENCH_RELEASE_MB:-200}
[[ -x $bench ]] || { echo "missing $bench: run 'make build-test' first" >&2; exit 1; }
command -v minisign >/dev/null && command -v curl >/dev/null && [[ -x /usr/bin/time ]] ||
  { echo "needs minisign, curl and /usr/bin/time (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "Preparing a ${size_mb} MB release and its signatures in $work …"
head -c "${size_mb}M" /dev/urandom > "$work/release"
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
comment=$'timestamp:1714557600\tfile:release\tversion:0.2.0'
minisign -S -s "$work/release.key" -m "$work/release" -x "$work/release.ED.minisig" -t "$comment" >/dev/null
minisign -S -l -s "$work/release.key" -m "$work/release" -x "$work/release.Ed.minisig" -t "$comment" >/dev/null

"$bench" serve "$work" "$work/port" &
server=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/release"
mkdir -p "$work/tmp"

# Warm the page cache so the first measured run does not pay for the disk.
cat "$work/release" > /dev/null

measure() { # label, program, command...
  local label=$1 program=$2
  shift 2
  local status seconds kib
  /usr/bin/time -o "$work/time" -f "%x %e %M" "$@" >/dev/null 2>&1 || true
  read -r status seconds kib < <(tail -1 "$work/time")
  [[ $status == 0 ]] || { printf "%-26s %-34s FAILED (exit %s)\n" "$label" "$program" "$status"; return; }
  awk -v l="$label" -v p="$program" -v s="$seconds" -v k="$kib" \
    'BEGIN { printf "%-26s %-34s %8s s %9.1f MiB\n", l, p, s, k / 1024 }'
}

printf "\n%-26s %-34s %10s %13s\n" "task (${size_mb} MB)" "program" "time" "peak memory"
for kind in ED Ed; do
  measure "verify, signature $kind" "brambledock-update-bench verify" \
    "$bench" verify "$work/release" "$work/release.$kind.minisig" "$work/release.pub" 0.2.0
  measure "verify, signature $kind" "minisign -V" \
    minisign -V -q -p "$work/release.pub" -m "$work/release" -x "$work/release.$kind.minisig"
done
measure "download from loopback" "brambledock-update-bench download" "$bench" download "$url" "$work/tmp"
measure "download from loopback" "curl -o /dev/null" curl -sS -o /dev/null "$url"
measure "download from loopback" "curl -o <file>" curl -sS -o "$work/tmp/curl-copy" "$url"
