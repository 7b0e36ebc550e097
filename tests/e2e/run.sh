#!/usr/bin/env bash
# Runs the end-to-end journeys against build/test/bin/brambledock on a private X server.
#   tests/e2e/run.sh                      every journey, one at a time
#   tests/e2e/run.sh journeys/foo.test.js  some of them
# Screenshots and error output of failed journeys land in tests/e2e/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

binary=${BRAMBLEDOCK_BIN:-$here/../../build/test/bin/brambledock}
[[ -x $binary ]] || { echo "run.sh: $binary is missing; run 'make build-test' first" >&2; exit 1; }
command -v WebKitWebDriver >/dev/null || { echo "run.sh: WebKitWebDriver is missing (package webkit2gtk-driver)" >&2; exit 1; }

rm -rf artifacts

source "$here/../../scripts/private_display.sh"
trap stop_private_display EXIT
start_private_display 1600x1000x24 || exit 1

build_dir=${BRAMBLEDOCK_BUILD_DIR:-$here/../../build/test}
if (($#)); then
  journeys=("$@")
else
  journeys=(journeys/*.test.js)
  # C++ tests that need a display (the platform layer against a real web view).
  ctest --test-dir "$build_dir" -L e2e --output-on-failure
fi
# One journey at a time: each starts a whole browser engine on a two-core machine.
node --test --test-concurrency=1 "${journeys[@]}"
