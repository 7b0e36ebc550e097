#!/usr/bin/env bash
# Runs every benchmark (each folder's run.sh), one after another; each prints its figures.
# At the end, one summary table: each figure that has a target, beside its reference, the
# ratio and whether the target is met. BENCH_ONLY="startup update" runs only those folders.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BENCH_SUMMARY=$(mktemp)
export BENCH_SUMMARY
trap 'rm -f "$BENCH_SUMMARY"' EXIT

failed=()
for script in "$here"/*/run.sh; do
  name=$(basename "$(dirname "$script")")
  [[ -n ${BENCH_ONLY:-} && " $BENCH_ONLY " != *" $name "* ]] && continue
  echo "== $name"
  "$script" || failed+=("$name")
done

# Rows are tab-separated: measure, BrambleDock, reference, ratio, target, met.
echo
echo "== summary"
python3 - "$BENCH_SUMMARY" <<'TABLE'
import sys
rows = [["Measure", "BrambleDock", "Reference", "Ratio", "Target", "met"]]
rows += [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
widths = [max(len(row[i]) for row in rows) for i in range(6)]
for number, row in enumerate(rows):
    print("| " + " | ".join(cell.ljust(width) for cell, width in zip(row, widths)) + " |")
    if number == 0:
        print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
TABLE
((${#failed[@]} == 0)) || { echo "failed: ${failed[*]}" >&2; exit 1; }
