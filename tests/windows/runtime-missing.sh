#!/usr/bin/env bash
# The Windows program where no WebView2 runtime exists: a fresh Wine prefix under Xvfb,
# with the SDK's loader beside the program (which finds no runtime there), then with no
# loader at all. Each time it must show the task dialog "Error" with the runtime texts, and
# after OK end with exit code 101 and the set-up failure on its error output. The screenshot
# of the first dialog is written to SCREENSHOT (docs/screenshots/windows-runtime-missing.png
# by default).
#   tests/windows/runtime-missing.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
journey=runtime-missing
source "$root/tests/windows/lib.sh"
journey_arguments "$@"
screenshot=${SCREENSHOT:-$root/docs/screenshots/windows-runtime-missing.png}
rm -rf "$work"
mkdir -p "$work/app" "$(dirname "$screenshot")"
cp "$build/bin/brambledock.exe" "$build/bin/WebView2Loader.dll" "$work/app/"

export WINEPREFIX="$work/prefix"
program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  stop_private_display
}
trap cleanup EXIT
start_private_display 1280x800x24 || fail "no private display"

# missing_runtime CASE EXPECTED_FAILURE: one start, its dialog and its ending.
missing_runtime() {
  local name=$1 expected=$2
  started=$(date +%s)
  "$root/scripts/wine-run.sh" "$work/app/brambledock.exe" --journey-argument >"$work/stdout" 2>"$work/stderr" &
  program_pid=$!

  # The dialog: a top-level window titled "Error" of the program.
  dialog=""
  for _ in $(seq 240); do
    dialog=$(xdotool search --name '^Error$' 2>/dev/null | head -1 || true)
    [[ -n $dialog ]] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended without a dialog: $(cat "$work/stderr")"
    sleep 0.5
  done
  [[ -n $dialog ]] || fail "no dialog titled Error within 120 s"
  [[ $(xdotool search --name '^Error$' | wc -l) -eq 1 ]] || fail "more than one dialog"
  sleep 1 # let it draw
  if [[ -n $screenshot ]]; then
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot"
  fi
  echo "runtime-missing: $name: dialog shown after $(($(date +%s) - started)) s${screenshot:+; screenshot $screenshot}"

  # OK ends it: the dialog's default button.
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key --window "$dialog" Return
  wait_for_exit "$name (after OK)"
  [[ $code -eq 101 ]] || fail "$name: exit code $code, expected 101"
  grep -q "^Failed to setup app: $expected" "$work/stderr" ||
    fail "$name: not the set-up failure expected on the error output: $(cat "$work/stderr")"
  [[ -z $(xdotool search --name '^(Error|BrambleDock)$' 2>/dev/null || true) ]] || fail "$name: a window stayed open"
  echo "runtime-missing: $name: exit code 101, error output: $(grep '^Failed to setup app: ' "$work/stderr")"
}

missing_runtime "the loader finds no runtime" "could not find the WebView2 runtime"
screenshot=""
rm "$work/app/WebView2Loader.dll"
missing_runtime "no loader" "cannot load WebView2Loader.dll"
echo "2 passed, 0 failed"
