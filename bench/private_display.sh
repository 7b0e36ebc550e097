# Sourced by the benchmarks that need a window: starts a private X server (Xvfb picks a
# free display and tells us which through a pipe), points DISPLAY at it and stops it when
# the sourcing script exits.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
