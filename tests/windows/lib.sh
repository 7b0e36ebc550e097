# Shell helpers of the Windows journeys that start brambledock.exe under Wine and watch it end
# (runtime-missing.sh, window.sh, games.sh, update.sh). Sourced, not run; the caller defines
# fail(), sets `root` and `work` (the program as $work/app/brambledock.exe) and keeps the
# program's process in `program_pid`.

tab=$'\t'
# A Linux path as Wine's Z: drive names it.
windows_path() { echo "Z:${1//\//\\}"; }

# start_program NAME [VARIABLE=VALUE...]: the program on the stand-in runtime with the steps
# in $work/NAME.page and those variables; its record in $work/NAME.trace, its error output
# in $work/NAME.err.
start_program() {
  local name=$1
  shift
  : >"$work/$name.trace"
  env BRAMBLEDOCK_FAKE_WEBVIEW2_TRACE="$(windows_path "$work/$name.trace")" \
    BRAMBLEDOCK_FAKE_WEBVIEW2_PAGE="$(windows_path "$work/$name.page")" "$@" \
    "$root/scripts/wine-run.sh" "$work/app/brambledock.exe" >/dev/null 2>"$work/$name.err" &
  program_pid=$!
}
# wait_for_line NAME PATTERN [SECONDS]: until the record has a line matching PATTERN (ERE),
# for 60 s unless told.
wait_for_line() {
  local tries=$((${3:-60} * 4))
  for _ in $(seq "$tries"); do
    grep -qE -- "$2" "$work/$1.trace" && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "$1: the program ended early: $(cat "$work/$1.err")"
    sleep 0.25
  done
  fail "$1: no '$2' within ${3:-60} s; record: $(cat "$work/$1.trace")"
}
# clean_record NAME [RECORD]: nothing the stand-in does not offer was called, and no object
# of ours was refused, in RECORD ($work/NAME.trace unless told).
clean_record() {
  local record=${2:-$work/$1.trace}
  ! grep -qE '^(not-implemented|refused|bad-step)' "$record" ||
    fail "$1: $(grep -E '^(not-implemented|refused|bad-step)' "$record" | head -3)"
}

# wait_for_exit NAME: waits up to 30 s for the program to end; its exit code in `code`.
code=0
wait_for_exit() {
  code=0
  for _ in $(seq 120); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$program_pid" 2>/dev/null && fail "$1: the program still runs after 30 s"
  wait "$program_pid" || code=$?
  program_pid=""
}
