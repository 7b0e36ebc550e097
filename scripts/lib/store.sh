# Sourced by every shell script that runs the reference store (make run, the benches, the
# Windows journeys): one way to start `brambledock-store serve` and learn where it listens.
#
#   start_store NAME DIR PROGRAM [SERVE_OPTION...]
#
# runs `PROGRAM serve SERVE_OPTION...` in the background, on a free loopback port unless the
# options give --listen (the server picks the port itself, so no other process can take it
# between a check and the bind), its announcement in DIR/NAME.out and its error output (the
# access log) added to DIR/NAME.log. Waits for its "listening on URL" line, 10 s at most
# (STORE_START_SECONDS), and sets NAME_pid and NAME_url. Returns 1, with the end of the error
# output on stderr, when the server ended or said nothing in time; the caller reports it.
# The array `store_runner` (empty unless set) goes before PROGRAM: `taskset -c 2-5`, say.
# The caller stops the server through NAME_pid, in its own EXIT trap.
start_store() {
  local name=$1 dir=$2 program=$3
  shift 3
  local listen=(--listen 127.0.0.1:0) option
  for option; do [[ $option != --listen && $option != --listen=* ]] || listen=(); done
  : >"$dir/$name.out"
  "${store_runner[@]+"${store_runner[@]}"}" "$program" serve "$@" "${listen[@]+"${listen[@]}"}" \
    >"$dir/$name.out" 2>>"$dir/$name.log" &
  local pid=$! url="" tries=$((${STORE_START_SECONDS:-10} * 20))
  printf -v "${name}_pid" '%s' "$pid"
  for _ in $(seq "$tries"); do
    url=$(sed -n 's/^listening on //p' "$dir/$name.out")
    [[ -z $url ]] || break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $url ]]; then
    echo "$program serve did not start; the end of $dir/$name.log:" >&2
    tail -n 5 "$dir/$name.log" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  printf -v "${name}_url" '%s' "$url"
}
