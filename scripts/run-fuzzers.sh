#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz (or those named after SECONDS) for SECONDS each (first
# argument, default 300), one after the other, starting from its committed corpus
# (fuzz/corpus/<target>/), with its dictionary when it has one (fuzz/dict/<target>.dict), and
# keeping what it finds in build/fuzz/corpus/<target>/. Prints executions and coverage per
# target; fails when any target found a crash, a leak or a sanitizer report (the input is kept
# in build/fuzz/artifacts/: add it to the committed corpus once fixed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
bin="$root/build/fuzz/bin"
work="$root/build/fuzz"
targets=${*:-$(sed -n '/^set(BRAMBLEDOCK_FUZZ_TARGETS/,/^)/p' "$root/fuzz/CMakeLists.txt" | grep -o 'fuzz_[a-z0-9_]*')}

mkdir -p "$work/artifacts" "$work/logs"
# libFuzzer writes some files into the working folder (fuzz-N.log with -jobs, crash files
# without an artifact prefix): keep them under build/, never at the top of the clone.
cd "$work"
failed=0
printf '%-28s %12s %10s %8s %8s %s\n' target executions exec/s cov ft result
for target in $targets; do
  if [[ ! -x $bin/$target ]]; then
    printf '%-28s %s\n' "$target" "not built (see fuzz/CMakeLists.txt)"
    continue
  fi
  mkdir -p "$work/corpus/$target"
  log="$work/logs/$target.log"
  status=0
  dictionary=()
  [[ -f $root/fuzz/dict/$target.dict ]] && dictionary=("-dict=$root/fuzz/dict/$target.dict")
  # Leaks are reported at exit; -rss_limit_mb keeps a runaway input from taking the machine.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    "${dictionary[@]}" -artifact_prefix="$work/artifacts/$target-" "$work/corpus/$target" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo '?')
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo '?')
  result=ok
  if ((status != 0)) || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    result="FAILED (see $log)"
    failed=1
  fi
  printf '%-28s %12s %10s %8s %8s %s\n' "$target" "$executions" "$speed" "$cov" "$ft" "$result"
done
exit $failed
