# Shell helpers of the Windows journeys that start brambledock.exe under Wine and watch it end
# (runtime-missing.sh, window.sh, games.sh, update.sh). Sourced, not run; the caller sets
# `root` and `journey` (its name in messages and its folder, `work`, under build/journeys; the
# program runs as $work/app/brambledock.exe) and keeps the program's process in `program_pid`.

source "$root/scripts/lib/private-display.sh"
work="$root/build/journeys/$journey"

fail() {
  echo "$journey: FAILED: $*" >&2
  exit 1
}
say() { echo "$journey: $*"; }

# No Mono or Gecko prompts, no menu entries of the installers' shortcuts in this machine's own
# desktop menus, and no debug channels.
quiet_wine() {
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  export WINEDEBUG=-all
}

# journey_arguments [BUILD_DIR [STORE_PROGRAM]]: sets `build`, the windows preset's build
# folder (build/windows by default), and `store_program`, the Linux brambledock-store
# (build/test/bin/brambledock-store by default).
journey_arguments() {
  build=$(cd "${1:-$root/build/windows}" && pwd) || fail "no build folder ${1:-$root/build/windows}"
  store_program=${2:-$root/build/test/bin/brambledock-store}
}

# end_journey: the EXIT trap of a journey in one prefix ($WINEPREFIX): the program and Wine's
# server stopped, the display closed, and the prefix removed once every check passed
# (`passed_all` set; it is kept to look into otherwise).
end_journey() {
  [[ -n ${program_pid:-} ]] && kill "$program_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  stop_private_display
  [[ -n ${passed_all:-} ]] && rm -rf "$WINEPREFIX"
  return 0
}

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
