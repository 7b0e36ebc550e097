#!/usr/bin/env bash
# Catalogue throughput: wrk against GET /api/games.php of brambledock-store with the seeded
# catalogue, then against nginx serving the very same JSON as a static file, under the same
# load; the results are printed side by side (and kept in bench/results/). With BASELINE,
# another brambledock-store binary (an older build) runs the same load in a column of its own.
#
#   bench/server/run.sh                       # 10 s per server, 2 wrk threads, 64 connections
#   DURATION=30s CONNECTIONS=32 bench/server/run.sh
#   STORE=build/release/bin/brambledock-store bench/server/run.sh
#   BASELINE=/tmp/old/brambledock-store bench/server/run.sh
#
# A second load, PUT /api/games.php/1 by an administrator (WRITE_CONNECTIONS, default 8, for
# WRITE_DURATION, default 5s), shows what a synced commit costs per write.
#
# wrk's connections all come from 127.0.0.1, so the store runs with
# --max-connections-per-address above CONNECTIONS (its default, 32, is for the internet).
# A BASELINE from before the Beast layer (one thread per connection) gets --threads
# CONNECTIONS+8, as this script gave it then; this store keeps its default threads.
#
# wrk, the servers and this machine share the same cores: the figures compare the two
# servers with each other, not with a dedicated machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
store=${STORE:-$root/build/test/bin/brambledock-store}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
baseline=${BASELINE:-}
threads=${THREADS:-2}

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "bench/server: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x $store ]] || { echo "bench/server: $store is missing; build it with 'make build-test'" >&2; exit 1; }
[[ -z $baseline || -x $baseline ]] || { echo "bench/server: BASELINE $baseline is not a program" >&2; exit 1; }

work=$(mktemp -d /tmp/brambledock-bench.XXXXXX)
store_pid=""
baseline_pid=""
nginx_pid=""
cleanup() {
  [[ -n $store_pid ]] && kill "$store_pid" 2>/dev/null && wait "$store_pid" 2>/dev/null
  [[ -n $baseline_pid ]] && kill "$baseline_pid" 2>/dev/null && wait "$baseline_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A store, seeded, on a free port, without its access log (nginx logs nothing either).
# start_store NAME BINARY OPTIONS...: sets NAME_pid and NAME_url.
start_store() {
  local name=$1 binary=$2
  shift 2
  "$binary" seed --db "$work/$name.db" >/dev/null
  "$binary" serve --db "$work/$name.db" --listen 127.0.0.1:0 --quiet "$@" >"$work/$name.out" 2>"$work/$name.err" &
  printf -v "${name}_pid" '%s' $!
  for _ in $(seq 100); do grep -q '^listening on ' "$work/$name.out" && break; sleep 0.05; done
  local url
  url=$(sed -n 's/^listening on //p' "$work/$name.out")
  [[ -n $url ]] || { echo "bench/server: $binary did not start" >&2; cat "$work/$name.err" >&2; exit 1; }
  printf -v "${name}_url" '%s' "$url"
}
start_store store "$store" --max-connections-per-address $((connections * 2))
[[ -z $baseline ]] || start_store baseline "$baseline" --threads $((connections + 8))

# nginx with the same bytes at the same path, as application/json.
mkdir -p "$work/www/api" "$work/nginx-temp"
curl -sf "$store_url/api/games.php" -o "$work/www/api/games.php"
bytes=$(stat -c %s "$work/www/api/games.php")
games=$(grep -o '"id":' "$work/www/api/games.php" | wc -l)
nginx_port=18080
while (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; do nginx_port=$((nginx_port + 1)); done
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location / { types { } default_type application/json; }
  }
}
CONF
chmod -R a+rX "$work" # nginx's workers drop to an unprivileged user when started as root
nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx.err" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/api/games.php" && break; sleep 0.05; done
cmp -s <(curl -sf "http://127.0.0.1:$nginx_port/api/games.php") "$work/www/api/games.php" ||
  { echo "bench/server: nginx does not serve the catalogue" >&2; cat "$work/nginx.err" "$work/nginx-error.log" >&2; exit 1; }

run_wrk() { wrk -t"$threads" -c"$connections" -d"$duration" --latency "$1"; }
echo "bench/server: wrk on the store ($duration)..." >&2
run_wrk "$store_url/api/games.php" >"$work/wrk-store.txt"
if [[ -n $baseline ]]; then
  echo "bench/server: wrk on the baseline store ($duration)..." >&2
  run_wrk "$baseline_url/api/games.php" >"$work/wrk-baseline.txt"
fi
# Writes: PUT of one catalogue record by an administrator, one write transaction each, so
# each pays the database's synced commit (synchronous = FULL here; NORMAL before).
write_connections=${WRITE_CONNECTIONS:-8}
write_duration=${WRITE_DURATION:-5s}
run_writes() {
  local name=$1 binary=$2 url=$3
  printf '%s\n' 'bench password' |
    "$binary" user add --db "$work/$name.db" --email "bench@example.org" --username Bench --admin >/dev/null
  local cookie
  cookie=$(curl -sf -D - -o /dev/null -H 'Content-Type: text/plain' \
    --data '{"email":"bench@example.org","password":"bench password"}' "$url/api/auth.php?action=login" |
    sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p')
  cat >"$work/put-$name.lua" <<LUA
-- A new title every time, so every PUT really changes the row.
local counter = 0
wrk.headers["Cookie"] = "$cookie"
wrk.headers["Content-Type"] = "application/json"
request = function()
  counter = counter + 1
  return wrk.format("PUT", nil, nil, '{"id":1,"title":"Bench ' .. counter .. '","genre":"Puzzle","tags":[],'
    .. '"price":5,"discount":0,"rating":70,"size":1,"color":"c","emoji":"e","description":"d"}')
end
LUA
  echo "bench/server: wrk PUT on $name ($write_duration, $write_connections connections)..." >&2
  wrk -t1 -c"$write_connections" -d"$write_duration" --latency -s "$work/put-$name.lua" "$url/api/games.php/1" \
    >"$work/wrk-put-$name.txt"
}
run_writes store "$store" "$store_url"
[[ -z $baseline ]] || run_writes baseline "$baseline" "$baseline_url"
echo "bench/server: wrk on nginx ($duration)..." >&2
run_wrk "http://127.0.0.1:$nginx_port/api/games.php" >"$work/wrk-nginx.txt"

# One figure out of a wrk report.
figure() {
  local file=$1 what=$2
  case $what in
    rps) awk '/^Requests\/sec:/ {print $2}' "$file" ;;
    p50 | p75 | p90 | p99) awk -v p="${what#p}%" '$1 == p {print $2; exit}' "$file" ;;
    errors)
      awk '/Socket errors|Non-2xx/ {sub(/^ +/, ""); printf "%s; ", $0; found=1} END {if (!found) print "none"}' "$file"
      ;;
  esac
}

results="$root/bench/results"
mkdir -p "$results"
report="$results/server-$(date +%Y%m%d-%H%M%S).txt"
columns=(store)
names=("brambledock-store")
if [[ -n $baseline ]]; then
  columns+=(baseline)
  names+=("baseline")
fi
columns+=(nginx)
names+=("nginx (static file)")
row() {
  local title=$1 what=$2
  printf '%-14s' "$title"
  for column in "${columns[@]}"; do printf ' %22s' "$(figure "$work/wrk-$column.txt" "$what")"; done
  printf '\n'
}
{
  echo "GET /api/games.php: $games games, $bytes bytes; wrk $threads threads, $connections connections, $duration each"
  [[ -z $baseline ]] || echo "baseline: $baseline"
  printf '%-14s' ""
  for name in "${names[@]}"; do printf ' %22s' "$name"; done
  printf '\n'
  row "requests/s" rps
  for p in p50 p75 p90 p99; do row "latency $p" $p; done
  row "errors" errors
  printf '%-14s' "PUT writes/s"
  for column in "${columns[@]}"; do
    if [[ $column == nginx ]]; then printf ' %22s' "-"; else printf ' %22s' "$(figure "$work/wrk-put-$column.txt" rps)"; fi
  done
  printf '\n%-14s' "PUT p99"
  for column in "${columns[@]}"; do
    if [[ $column == nginx ]]; then printf ' %22s' "-"; else printf ' %22s' "$(figure "$work/wrk-put-$column.txt" p99)"; fi
  done
  printf '\n'
  if [[ -n $baseline ]]; then
    awk -v new="$(figure "$work/wrk-store.txt" rps)" -v old="$(figure "$work/wrk-baseline.txt" rps)" \
      'BEGIN { printf "store / baseline requests/s: %.2f\n", new / old }'
  fi
  echo
  for column in "${columns[@]}"; do echo "--- wrk on $column"; cat "$work/wrk-$column.txt"; done
  for column in store baseline; do
    if [[ -f $work/wrk-put-$column.txt ]]; then
      echo "--- wrk PUT on $column"
      cat "$work/wrk-put-$column.txt"
    fi
  done
} >"$report"
sed '/^$/q' "$report"
echo "(full wrk reports: $report)"
