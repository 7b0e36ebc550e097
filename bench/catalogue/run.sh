#!/usr/bin/env bash
# The store interface with 14, 1,000 and 10,000 generated games, in the real window on a
# private X server: start → catalogue, keystroke → frame, element count. Uses the test
# build (make build-test). BENCH_BASELINE_BIN=path/to/brambledock adds an older build's
# figures beside it; BENCH_SIZES=14,1000 and BENCH_ROUNDS=N change the run; BENCH_REPEAT=N
# measures each size N times, the programs taking turns, and prints medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/private-display.sh"
trap stop_private_display EXIT
start_private_display 1600x1000x24
dbus-run-session -- node "$here/run.mjs" 2> >(grep -v '^dbus-daemon' >&2)
