#!/usr/bin/env bash
# Catalogue throughput: wrk against GET /api/games.php of brambledock-store with the seeded
# catalogue, then against nginx serving the very same JSON as a static file, under the same
# load; both results are printed side by side (and kept in bench/results/).
#
#   bench/server/run.sh                       # 10 s per server, 2 wrk threads, 16 connections
#   DURATION=30s CONNECTIONS=32 bench/server/run.sh
#   STORE=build/release/bin/brambledock-store bench/server/run.sh
#
# wrk, the servers and this machine share the same cores: the figures compare the two
# servers with each other, not with a dedicated machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
store=${STORE:-$root/build/test/bin/brambledock-store}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-16}
threads=${THREADS:-2}

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "bench/server: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x $store ]] || { echo "bench/server: $store is missing; build it with 'make build-test'" >&2; exit 1; }

work=$(mktemp -d /tmp/brambledock-bench.XXXXXX)
store_pid=""
nginx_pid=""
cleanup() {
  [[ -n $store_pid ]] && kill "$store_pid" 2>/dev/null && wait "$store_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The store, seeded, on a free port, without its access log (nginx logs nothing either).
"$store" seed --db "$work/store.db" >/dev/null
"$store" serve --db "$work/store.db" --listen 127.0.0.1:0 --quiet --threads $((connections + 8)) \
  >"$work/store.out" 2>"$work/store.err" &
store_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/store.out" && break; sleep 0.05; done
store_url=$(sed -n 's/^listening on //p' "$work/store.out")
[[ -n $store_url ]] || { echo "bench/server: the store did not start" >&2; cat "$work/store.err" >&2; exit 1; }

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
{
  echo "GET /api/games.php: $games games, $bytes bytes; wrk $threads threads, $connections connections, $duration each"
  printf '%-14s %22s %22s\n' "" "brambledock-store" "nginx (static file)"
  printf '%-14s %22s %22s\n' "requests/s" "$(figure "$work/wrk-store.txt" rps)" "$(figure "$work/wrk-nginx.txt" rps)"
  for p in p50 p75 p90 p99; do
    printf '%-14s %22s %22s\n' "latency $p" "$(figure "$work/wrk-store.txt" $p)" "$(figure "$work/wrk-nginx.txt" $p)"
  done
  printf '%-14s %22s %22s\n' "errors" "$(figure "$work/wrk-store.txt" errors)" "$(figure "$work/wrk-nginx.txt" errors)"
  echo
  echo "--- wrk on brambledock-store"; cat "$work/wrk-store.txt"
  echo "--- wrk on nginx"; cat "$work/wrk-nginx.txt"
} >"$report"
sed -n '1,8p' "$report"
echo "(full wrk reports: $report)"
