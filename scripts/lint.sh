#!/usr/bin/env bash
# The C++ style check of `make lint`: clang-format in check mode on every C++ file, then
# clang-tidy (.clang-tidy) on every translation unit of ours in the test build's compile
# database. `make format` rewrites the files instead of checking them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${LINT_BUILD:-build/test}
jobs=${JOBS:-2}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if [[ ${1:-} == --fix ]]; then
  clang-format -i "${sources[@]}"
  exit 0
fi

echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

if [[ ! -f $build/compile_commands.json ]]; then
  echo "lint: $build/compile_commands.json is missing; run 'make build-test' first" >&2
  exit 1
fi
# Generated files (the packed interface, embedded scripts, the icon) live under build/ and
# are not ours to tidy; tests run under the sanitizers instead (see .clang-tidy). The
# compile commands are GCC's: clang skips the warnings it does not know.
# The test tree is a unity build: most of our files are tidied inside the units that include
# them (a few dozen, not a few hundred: the heavy headers are read once per unit), whose
# diagnostics name the included file (HeaderFilterRegex); the files built on their own are
# tidied as themselves. Units of the test helpers' libraries are left out like their files.
build_abs=$(cd "$build" && pwd)
echo "lint: clang-tidy with $jobs jobs"
run-clang-tidy -p "$build" -j "$jobs" -quiet \
  -extra-arg=-Wno-unknown-warning-option \
  "^$root/(src|server|tools|bench)/((?!_test\.cpp|tests/|test_support/).)*$" \
  "^$build_abs/(src|server|tools|bench)/((?!test_support).)*/Unity/unity_[0-9]+_cxx\.cxx$" >"$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E "^/.*(warning|error):" | sort -u >&2 ||
    cat "$build/clang-tidy.log" >&2
  exit 1
}
