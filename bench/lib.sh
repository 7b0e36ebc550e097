# Shell helpers of the benches that time programs against the usual tools on one large file
# served from loopback (bench/update/run.sh, bench/games/run.sh). Sourced, not run; the
# caller sets `runs` (how many measured runs) before calling bench_runs.

# Ends the bench unless the test build's programs named are there (make build-test).
bench_needs_built() { # program...
  local program
  for program; do
    [[ -x $program ]] || { echo "missing $program: run 'make build-test' first" >&2; exit 1; }
  done
}

# Ends the bench unless the tools it compares against, and /usr/bin/time, are there.
bench_needs_tools() { # tool...
  local tool
  for tool; do
    command -v "$tool" >/dev/null && [[ -x /usr/bin/time ]] ||
      { echo "needs $* and /usr/bin/time (scripts/install-deps.sh)" >&2; exit 1; }
  done
}

# A private work folder in `work`, removed on exit with the loopback server, if one started.
bench_work() {
  work=$(mktemp -d)
  server=""
  trap bench_cleanup EXIT
}

bench_cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}

# Starts `program serve folder` (the update bench's file server) in the background and waits
# until it has written its port; sets `server` and `port`.
bench_serve() { # program, folder
  "$1" serve "$2" "$work/port" &
  server=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
  port=$(cat "$work/port")
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# What bench_runs calls before every run, to start each from the same state; a bench that
# leaves files behind defines its own.
bench_reset() { :; }

# Runs a command `runs` times after one unmeasured run, each after bench_reset, and sets
# `seconds` and `mib` to the medians of wall time and peak resident memory. Wall time comes
# from the shell's clock, which resolves microseconds (/usr/bin/time's resolves 10 ms, a
# tenth of a download); peak memory from /usr/bin/time. A run that fails (unless `any_status`
# is set) sets `status`, leaves the command's error output in $work/stderr, sets both medians
# to nan and returns 1.
bench_runs() { # command...
  local start end kib i
  : > "$work/seconds"
  : > "$work/kib"
  for i in $(seq 0 "$runs"); do
    bench_reset
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f "%x %M" "$@" >/dev/null 2>"$work/stderr" || true
    end=$EPOCHREALTIME
    read -r status kib < <(tail -1 "$work/time")
    if [[ $status != 0 && -z ${any_status:-} ]]; then
      seconds=nan mib=nan
      return 1
    fi
    ((i == 0)) && continue
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >> "$work/seconds"
    echo "$kib" >> "$work/kib"
  done
  seconds=$(median < "$work/seconds")
  mib=$(awk -v k="$(median < "$work/kib")" 'BEGIN { printf "%.1f", k / 1024 }')
}

# One row of bench/run.sh's summary table, when BENCH_SUMMARY names its file:
# measure, ours, reference, ratio, target, met.
summary() {
  [[ -n ${BENCH_SUMMARY:-} ]] || return 0
  printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$@" >> "$BENCH_SUMMARY"
}
s3() { awk -v v="$1" 'BEGIN { printf "%.3f", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "yes" : "no" }'; }
