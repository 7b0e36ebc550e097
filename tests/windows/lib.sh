# Shell helpers of the Windows journeys that start brambledock.exe under Wine and watch it end
# (runtime-missing.sh, window.sh). Sourced, not run; the caller defines fail() and keeps the
# program's process in `program_pid`.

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
