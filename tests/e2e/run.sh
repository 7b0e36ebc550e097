#!/usr/bin/env bash
# Runs the end-to-end journeys against build/test/bin/brambledock on private X servers.
#   tests/e2e/run.sh                      every journey, one at a time (E2E_JOBS=2: two)
#   tests/e2e/run.sh journeys/foo.test.js  some of them, one at a time
# Screenshots and error output of failed journeys land in tests/e2e/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

binary=${BRAMBLEDOCK_BIN:-$here/../../build/test/bin/brambledock}
[[ -x $binary ]] || { echo "run.sh: $binary is missing; run 'make build-test' first" >&2; exit 1; }
command -v WebKitWebDriver >/dev/null || { echo "run.sh: WebKitWebDriver is missing (package webkit2gtk-driver)" >&2; exit 1; }

rm -rf artifacts

source "$here/../../scripts/lib/private-display.sh"
build_dir=${BRAMBLEDOCK_BUILD_DIR:-$here/../../build/test}

# One queue of journeys, one at a time, on an X server of its own (a window of another
# queue on the same screen could take the focus); each line of its output is prefixed
# with the queue's name when there are two.
run_queue() {
  local name=$1 prefix=""
  shift
  [[ -z $name ]] || prefix="[$name] "
  (
    trap stop_private_display EXIT
    start_private_display 1600x1000x24 || exit 1
    if [[ $1 == --with-display-tests ]]; then
      shift
      # C++ tests that need a display (the platform layer against a real web view).
      ctest --test-dir "$build_dir" -L e2e --output-on-failure
    fi
    node --test --test-concurrency=1 "$@"
  ) 2>&1 | sed -u "s/^/$prefix/"
  return "${PIPESTATUS[0]}"
}

if (($#)); then
  run_queue "" "$@"
  exit
fi

journeys=(journeys/*.test.js)
# Two at a time saves a minute or so on two cores, but on a loaded machine a restart journey
# once hung until its time-out beside the release builds: one at a time unless asked.
if [[ ${E2E_JOBS:-1} == 1 ]]; then
  run_queue "" --with-display-tests "${journeys[@]}"
  exit
fi

# Two queues: the journeys that build releases of the program share one build tree
# (lib/releaseBuilds.js) and go one after the other, beside the rest. Their builds run at a
# lower priority, so that the windows of the other queue keep the processor they wait on.
builders=() others=()
for journey in "${journeys[@]}"; do
  if grep -qE 'updateBuilds|debPackages|buildRelease' "$journey"; then
    builders+=("$journey")
  else
    others+=("$journey")
  fi
done
status=0
if ((${#builders[@]})); then
  (
    renice -n 10 -p "$BASHPID" >/dev/null
    run_queue builds "${builders[@]}"
  ) &
  builds=$!
fi
run_queue others --with-display-tests "${others[@]}" || status=$?
if ((${#builders[@]})); then
  wait "$builds" || status=$?
fi
exit "$status"
