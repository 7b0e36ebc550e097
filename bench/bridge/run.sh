#!/usr/bin/env bash
# Round-trip time of invoke('greet') beside a plain fetch of a packed file over the asset
# scheme, measured inside the real window's page, on a private X server. Uses the test
# build (make build-test). BENCH_CALLS=N for more calls per figure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
dbus-run-session -- node "$here/run.mjs" 2> >(grep -v '^dbus-daemon' >&2)
