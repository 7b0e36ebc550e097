#!/usr/bin/env bash
# Runs every benchmark (each folder's run.sh), one after another; each prints its figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  "$script"
done
