#!/usr/bin/env bash
# Runs make targets one after the other, like a target's prerequisites, and prints each
# step's wall time as it ends and a table of all of them at the end (also written to
# build/test-times.txt), so where `make test` spends its time can be read off any run.
# Stops at the first step that fails, as make does, after printing the table so far.
#   scripts/timed-steps.sh STEP...        (MAKE names the make to call, default make)
set -uo pipefail

make_cmd=${MAKE:-make}
names=()
seconds=()
failed=""
start_all=$SECONDS

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

table() {
  printf '\n%-24s %8s\n' "step" "m:ss"
  local i
  for i in "${!names[@]}"; do
    printf '%-24s %8s\n' "${names[$i]}" "$(minutes "${seconds[$i]}")"
  done
  # The builds that ran beside the other steps (make background-TARGET); their own times.
  local beside
  for beside in "${names[@]}"; do
    [[ $beside == background-* && -f build/${beside#background-}.seconds ]] || continue
    printf '%-24s %8s\n' "(${beside#background-}, beside)" "$(minutes "$(cat "build/${beside#background-}.seconds")")"
  done
  printf '%-24s %8s\n' "total" "$(minutes $((SECONDS - start_all)))"
  [[ -z $failed ]] || printf 'stopped: %s failed\n' "$failed"
}

for step in "$@"; do
  echo "=== step $step ($(date -u +%H:%M:%S) UTC)"
  begin=$SECONDS
  $make_cmd --no-print-directory "$step"
  status=$?
  names+=("$step")
  seconds+=($((SECONDS - begin)))
  echo "=== step $step: $(minutes "${seconds[-1]}") (exit $status)"
  if ((status)); then
    failed=$step
    break
  fi
done

mkdir -p build
table | tee build/test-times.txt
[[ -z $failed ]]
