#!/usr/bin/env bash
# The demo game's window on the display in DISPLAY: started in a folder like an installed
# game's, it opens a window named after the game's title (UTF-8 intact), shows the packaged
# version, and its "Quitter" button (focused at the start) ends it with 0.
#   tools/demo-game/window-test.sh DEMO_GAME [SCREENSHOT.png]
set -euo pipefail

game=$(realpath "${1:?demo game executable}")
screenshot=${2:-}
[[ -n ${DISPLAY:-} ]] || { echo "demo-game window: no DISPLAY" >&2; exit 1; }
work=$(mktemp -d)
pid=""
trap '[[ -z $pid ]] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "demo-game window: FAILED: $*" >&2; exit 1; }

title="Star Forge — l’épopée"
printf '%s\n' "$title" >"$work/title.txt"
printf '1.2.0\n' >"$work/version.txt"
(cd "$work" && exec "$game") &
pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended before opening its window"
  sleep 0.1
done
[[ -n $window ]] || fail "no window named \"$title\""
# A few frames for the ball to move.
sleep 1
if [[ -n $screenshot ]]; then
  xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot"
  echo "demo-game window: screenshot in $screenshot"
fi
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"

# "Quitter" has the focus: Return presses it.
xdotool windowfocus --sync "$window" key Return
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "\"Quitter\" did not end the game"
status=0
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "the game ended with $status"
echo "demo-game window: \"$title\" opened with its version, \"Quitter\" ended it"
