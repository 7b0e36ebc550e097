#!/usr/bin/env bash
# Start-up time and idle memory of brambledock beside a bare WebKitGTK window, on a
# private X server. Uses the test build (make build-test). BENCH_RUNS=N for more runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/private-display.sh"
trap stop_private_display EXIT
start_private_display 1600x1000x24
node "$here/run.mjs"
