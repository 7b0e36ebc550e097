#!/usr/bin/env bash
# Round-trip time of invoke('greet') beside a plain fetch of a packed file over the asset
# scheme, measured inside the real window's page, on a private X server. Uses the test
# build (make build-test). BENCH_CALLS=N for more calls per figure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/private-display.sh"
trap stop_private_display EXIT
start_private_display 1600x1000x24
dbus-run-session -- node "$here/run.mjs" 2> >(grep -v '^dbus-daemon' >&2)
