# Sourced by every script that needs a window without a desktop (the journeys, the benches,
# the Windows journeys): `start_private_display [WIDTHxHEIGHTxDEPTH]` starts an X server of
# our own and points DISPLAY at it; `stop_private_display` ends it. Xvfb picks a free display
# itself and tells us which through a pipe, so a display already in use on the machine is
# never taken for ours. The caller puts `stop_private_display` in its own EXIT trap.

private_display_pid=""
private_display_file=""

start_private_display() {
  local screen=${1:-1600x1000x24}
  private_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$private_display_file" >/dev/null 2>&1 &
  private_display_pid=$!
  local _
  for _ in $(seq 100); do
    [[ -s $private_display_file ]] && break
    kill -0 "$private_display_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.05
  done
  [[ -s $private_display_file ]] || { echo "Xvfb did not say which display it took" >&2; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$private_display_file")"
  unset WAYLAND_DISPLAY
  # No accessibility bus on the virtual display.
  export NO_AT_BRIDGE=1
}

stop_private_display() {
  if [[ -n $private_display_pid ]]; then
    kill "$private_display_pid" 2>/dev/null || true
    wait "$private_display_pid" 2>/dev/null || true
    private_display_pid=""
  fi
  [[ -n $private_display_file ]] && rm -f "$private_display_file"
  private_display_file=""
}
