#!/usr/bin/env bash
# The interface's and the journeys' style check of `make lint`: Biome (biome.jsonc) checks the
# layout and the lint rules of ui/ and tests/e2e/, then TypeScript checks the journeys'
# JavaScript against its JSDoc types (tests/e2e/tsconfig.json; the interface's own types are
# checked by its build). `make format` (--fix) lays the files out and applies the safe fixes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
biome=ui/node_modules/.bin/biome
tsc=tests/e2e/node_modules/.bin/tsc
for tool in "$biome" "$tsc"; do
  [[ -x $tool ]] || { echo "lint: $tool is missing; run scripts/install-deps.sh first" >&2; exit 1; }
done

if [[ ${1:-} == --fix ]]; then
  "$biome" check --write ui tests/e2e
  exit 0
fi

echo "lint: Biome on ui/ and tests/e2e/"
"$biome" ci ui tests/e2e
echo "lint: TypeScript on the journeys"
"$tsc" -p tests/e2e
