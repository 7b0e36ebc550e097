#!/usr/bin/env bash
# The updater against the usual tools, on one 200 MB release:
#   verification: ours beside `minisign -V`, for both signature kinds
#   download from loopback: ours (streamed to a private file) beside `curl -o /dev/null` and `curl -o <file>`
# Each line: the median over BENCH_RUNS runs (default 5) of the wall time and of the peak
# resident memory, as /usr/bin/time measures any process. With BENCH_SUMMARY naming a file,
# the rows of bench/run.sh's summary table are appended to it.
# Needs the test build (make build-test): build/test/bin/brambledock-update-bench and
# brambledock-verify-bench.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/test/bin/brambledock-update-bench"
verify="$root/build/test/bin/brambledock-verify-bench"
size_mb=${BENCH_RELEASE_MB:-200}
runs=${BENCH_RUNS:-5}
source "$root/bench/lib.sh"
bench_needs_built "$bench" "$verify"
bench_needs_tools minisign curl
bench_work

echo "Preparing a ${size_mb} MB release and its signatures in $work …"
head -c "${size_mb}M" /dev/urandom > "$work/release"
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
comment=$'timestamp:1714557600\tfile:release\tversion:0.2.0'
minisign -S -s "$work/release.key" -m "$work/release" -x "$work/release.ED.minisig" -t "$comment" >/dev/null
minisign -S -l -s "$work/release.key" -m "$work/release" -x "$work/release.Ed.minisig" -t "$comment" >/dev/null

bench_serve "$bench" "$work"
url="http://127.0.0.1:$port/release"
mkdir -p "$work/tmp"

# Warm the page cache so the first measured run does not pay for the disk.
cat "$work/release" > /dev/null

bench_reset() { rm -f "$work/tmp/curl-copy"; }

# Measures a command (bench_runs) and prints its line.
measure() { # label, program, command...
  local label=$1 program=$2
  shift 2
  if ! bench_runs "$@"; then
    printf "%-26s %-34s FAILED (exit %s)\n" "$label" "$program" "$status"
    return
  fi
  awk -v l="$label" -v p="$program" -v s="$seconds" -v m="$mib" \
    'BEGIN { printf "%-26s %-34s %8.3f s %9.1f MiB\n", l, p, s, m }'
}

printf "\n%s runs each, medians\n" "$runs"
printf "%-26s %-34s %10s %13s\n" "task (${size_mb} MB)" "program" "time" "peak memory"
# What the verification program holds before it verifies anything (it stops at its usage text).
any_status=1 measure "nothing (process floor)" "brambledock-verify-bench" "$verify"
for kind in ED Ed; do
  measure "verify, signature $kind" "brambledock-verify-bench" \
    "$verify" "$work/release" "$work/release.$kind.minisig" "$work/release.pub" 0.2.0
  declare "ours_s_$kind=$seconds" "ours_mib_$kind=$mib"
  measure "verify, signature $kind" "minisign -V" \
    minisign -V -q -p "$work/release.pub" -m "$work/release" -x "$work/release.$kind.minisig"
  declare "ref_s_$kind=$seconds" "ref_mib_$kind=$mib"
done
measure "download from loopback" "brambledock-update-bench download" "$bench" download "$url" "$work/tmp"
ours_download=$seconds ours_download_mib=$mib
measure "download from loopback" "curl -o /dev/null" curl -sS -o /dev/null "$url"
measure "download from loopback" "curl -o <file>" curl -sS -o "$work/tmp/curl-copy" "$url"
curl_download=$seconds

time_ratio=$(ratio "$ours_s_ED" "$ref_s_ED")
memory_ratio=$(ratio "$ours_mib_ED" "$ref_mib_ED")
met=$([[ $(at_most "$time_ratio" 1.05) == yes && $(at_most "$memory_ratio" 2) == yes ]] && echo yes || echo no)
summary "verify a ${size_mb} MB release, \"ED\" signature: time / peak memory" \
  "$(s3 "$ours_s_ED") s / ${ours_mib_ED} MiB" "minisign -V $(s3 "$ref_s_ED") s / ${ref_mib_ED} MiB" \
  "${time_ratio}× / ${memory_ratio}×" "≤ 1.05× / ≤ 2×" "$met"
time_ratio=$(ratio "$ours_s_Ed" "$ref_s_Ed")
summary "verify, legacy \"Ed\" signature: time" "$(s3 "$ours_s_Ed") s" "minisign -V $(s3 "$ref_s_Ed") s" \
  "${time_ratio}×" "≤ 1.0×" "$(at_most "$time_ratio" 1.0)"
throughput=$(ratio "$curl_download" "$ours_download")
summary "download ${size_mb} MB from loopback to a file (peak ${ours_download_mib} MiB)" "$(s3 "$ours_download") s" \
  "curl -o file $(s3 "$curl_download") s" "${throughput}× throughput" "≥ 0.95×" \
  "$(awk -v r="$throughput" 'BEGIN { print (r >= 0.95) ? "yes" : "no" }')"
