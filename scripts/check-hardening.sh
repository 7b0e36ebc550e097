#!/usr/bin/env bash
# Checks executables with hardening-check (package devscripts): position-independent,
# stack-protected, fortified, read-only relocations bound at start-up, and control-flow
# protection where the C library's start files carry it. Debian 12's do not (its glibc is
# built without CET), so no program linked there can be marked, ours included: the check is
# skipped then, and says so.
#   scripts/check-hardening.sh EXECUTABLE...
set -euo pipefail

(($#)) || { echo "check-hardening: no executable given" >&2; exit 2; }
command -v hardening-check >/dev/null || { echo "check-hardening: hardening-check is missing (package devscripts)" >&2; exit 1; }

options=()
start_files=$(${CC:-cc} -print-file-name=Scrt1.o)
if ! readelf -n "$start_files" 2>/dev/null | grep -q "x86 feature: IBT, SHSTK"; then
  echo "check-hardening: control-flow protection not checked, $start_files is not marked for it"
  options+=(--nocfprotection)
fi
if ! hardening-check "${options[@]}" "$@"; then
  echo "check-hardening: FAILED, see above" >&2
  exit 1
fi
