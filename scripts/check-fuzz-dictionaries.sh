#!/usr/bin/env bash
# Checks the fuzz dictionaries (fuzz/dict/<target>.dict) the way libFuzzer will read them: each
# names a fuzz target, and each line is blank, a comment or one entry, `name="text"` or
# `"text"`, whose only escapes are \\, \" and \xHH. libFuzzer refuses a whole run over one bad
# line, and only `make fuzz` would show it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=$(sed -n '/^set(BRAMBLEDOCK_FUZZ_TARGETS/,/^)/p' "$root/fuzz/CMakeLists.txt" | grep -o 'fuzz_[a-z0-9_]*')
entry='^[[:space:]]*([A-Za-z0-9_]+=)?"([^"\\]|\\\\|\\"|\\x[0-9A-Fa-f]{2})+"[[:space:]]*$'
failed=0
count=0
for dictionary in "$root"/fuzz/dict/*.dict; do
  name=$(basename "$dictionary" .dict)
  if ! grep -qx "$name" <<<"$targets"; then
    echo "$dictionary: no fuzz target is named $name" >&2
    failed=1
  fi
  line_number=0
  while IFS= read -r line || [[ -n $line ]]; do
    line_number=$((line_number + 1))
    [[ $line =~ ^[[:space:]]*(#.*)?$ ]] && continue
    if [[ ! $line =~ $entry ]]; then
      echo "$dictionary:$line_number: not a dictionary entry: $line" >&2
      failed=1
    fi
  done <"$dictionary"
  count=$((count + 1))
done
echo "checked $count dictionaries"
exit $failed
