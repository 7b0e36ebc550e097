#!/usr/bin/env bash
# Start-up time and idle memory of brambledock beside a bare WebKitGTK window, on a
# private X server. Uses the test build (make build-test). BENCH_RUNS=N for more runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../private_display.sh"
node "$here/run.mjs"
