#!/usr/bin/env bash
# Attacks brambledock-store from loopback the way a store in the open gets attacked,
# while a normal client GETs the catalogue once a second; prints one row per attack (the
# normal client's worst latency, the server's peak RSS, the password guesses it checked,
# whether the right password was refused while locked) and keeps it in bench/results/.
#
#   bench/attack/run.sh                                   # the test build's server
#   STORE=/tmp/old/brambledock-store LABEL=before bench/attack/run.sh
#
# Every attack is bounded (200 connections at most, 15 s at most, 64 MiB per request) and
# stays on loopback: the server listens on 127.0.0.1 and the attackers bind 127.0.0.2-4 and
# 127.0.1.1-200. It takes about two minutes. Peak RSS is read from /proc (VmRSS sampled
# every 20 ms, and VmHWM after a reset through clear_refs where allowed).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/store.sh"
store=${STORE:-$root/build/test/bin/brambledock-store}
label=${LABEL:-brambledock-store}
command -v python3 >/dev/null || { echo "bench/attack: python3 is missing" >&2; exit 1; }
[[ -x $store ]] || { echo "bench/attack: $store is missing; build it with 'make build-test'" >&2; exit 1; }

work=$(mktemp -d /tmp/brambledock-attack.XXXXXX)
store_pid=""
cleanup() {
  [[ -n $store_pid ]] && kill "$store_pid" 2>/dev/null && wait "$store_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

email=ada@example.org
password='the right password'
"$store" seed --db "$work/store.db" >/dev/null
printf '%s\n' "$password" | "$store" user add --db "$work/store.db" --email "$email" --username Ada >/dev/null
# The access log stays on: the server writes one line per password it checks.
start_store store "$work" "$store" --db "$work/store.db" || { echo "bench/attack: the store did not start" >&2; exit 1; }
url=$store_url

results="$root/bench/results"
mkdir -p "$results"
report="$results/attack-$(date +%Y%m%d-%H%M%S).txt"
python3 "$root/bench/attack/attack.py" --port "${url##*:}" --pid "$store_pid" --log "$work/store.log" \
  --email "$email" --password "$password" --label "$label" | tee "$report"
kill -0 "$store_pid" 2>/dev/null || { echo "bench/attack: the store died during the attacks" | tee -a "$report" >&2; exit 1; }
echo "(kept in $report)"
