#!/usr/bin/env bash
# Runs every benchmark script (bench/<part>/run.sh) in turn; each prints its own figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  echo "== ${script#"$here"/}"
  "$script"
done
