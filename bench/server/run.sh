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
#   BALANCED_THREADS=4 bench/server/run.sh      # --threads of the instances behind nginx
#
# A second load, PUT /api/games.php/1 by an administrator (WRITE_CONNECTIONS, default 8, for
# WRITE_DURATION, default 5s), shows what a synced commit costs per write.
#
# A third column: two brambledock-store instances on one PostgreSQL database (a server of
# its own, started here by server/tests/postgresql.sh with fsync on) behind nginx as their
# load balancer (an upstream with keep-alive connections), as a store grows past one
# machine; a fourth: one instance on SQLite behind the same nginx, which tells what the
# proxy's hop costs apart from what the second instance and PostgreSQL change. On one
# machine those share every core with each other and with nginx; so the comparison is run
# again with each server on cores of its own, as on machines of their own (below).
# A sign-in + purchase mix (MIX_CONNECTIONS, default 8, for MIX_DURATION, default 10s: one
# sign-in, with its Argon2id hash, then MIX_PURCHASES purchases, default 9, and again) runs
# on the SQLite store and on the two instances.
#
# A large catalogue (LARGE_GAMES, default 10000 games, written straight into a SQLite file)
# is served by a store of its own and by nginx from the same bytes, as is and gzip-compressed
# (the store's kept gzip answer, its size in the report).
#
# wrk's connections all come from 127.0.0.1, so the store runs with
# --max-connections-per-address above CONNECTIONS (its default, 32, is for the internet).
# A BASELINE from before the Beast layer (one thread per connection) gets --threads
# CONNECTIONS+8, as this script gave it then; this store keeps its default threads.
#
# wrk, the servers and this machine share the same machine: the figures compare the servers
# with each other, not with a dedicated machine. From 6 cores up (all of them ours), wrk runs
# on cores of its own (the first THREADS) and the servers on the others, as a client on
# another machine would, so that the client's turns on a server's core do not show in the
# server's latency; on fewer cores everything shares them all.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/store.sh"
store=${STORE:-$root/build/test/bin/brambledock-store}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
baseline=${BASELINE:-}
threads=${THREADS:-2}

client=()
servers=()
cores=$(nproc)
if ((cores >= 6 && cores == $(nproc --all))) && command -v taskset >/dev/null; then
  client=(taskset -c "0-$((threads - 1))")
  servers=(taskset -c "$threads-$((cores - 1))")
fi

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "bench/server: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x $store ]] || { echo "bench/server: $store is missing; build it with 'make build-test'" >&2; exit 1; }
[[ -z $baseline || -x $baseline ]] || { echo "bench/server: BASELINE $baseline is not a program" >&2; exit 1; }

work=$(mktemp -d /tmp/brambledock-bench.XXXXXX)
pg_dir=$(mktemp -u /tmp/brambledock-bench-pg.XXXXXX)
store_pid=""
large_pid=""
baseline_pid=""
pg1_pid=""
pg2_pid=""
proxied_pid=""
alone_pid=""
apart1_pid=""
apart2_pid=""
apart_nginx_pid=""
nginx_pid=""
cleanup() {
  for pid in "$store_pid" "$large_pid" "$baseline_pid" "$pg1_pid" "$pg2_pid" "$proxied_pid" "$alone_pid" "$apart1_pid" \
    "$apart2_pid" "$apart_nginx_pid" "$nginx_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  DURABLE=1 "$root/server/tests/postgresql.sh" stop "$pg_dir"
  rm -rf "$work"
}
trap cleanup EXIT

# The database of each store: a file of its own, or the one PostgreSQL database.
db_of() {
  case $1 in
    pg1 | pg2 | apart1 | apart2) echo "$pg_uri" ;;
    *) echo "$work/$1.db" ;;
  esac
}

# LARGE_GAMES records, each the shape of a seeded one, straight into a new store file.
large_games=${LARGE_GAMES:-10000}
fill_large() {
  "$store" seed --db "$1" >/dev/null
  sqlite3 "$1" "DELETE FROM games;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $large_games)
    INSERT INTO games (id, record, updated_at) SELECT i, '{\"id\":' || i || ',\"title\":\"Jeu n° ' || i ||
      '\",\"genre\":\"Aventure\",\"tags\":[\"Solo\",\"Exploration\"],\"price\":' || (i % 60) ||
      '.99,\"discount\":0.25,\"rating\":' || (i % 101) || ',\"size\":' || (i % 90 + 1) ||
      ',\"color\":\"from-indigo-900 via-purple-900 to-black\",\"emoji\":\"🎮\",' ||
      '\"description\":\"Un monde ouvert à explorer, des énigmes et des rencontres.\"}', 0 FROM n;"
}

# A store, seeded, on a free port, without its access log (nginx logs nothing either), on
# the servers' cores or on STORE_CORES.
# seeded_store NAME BINARY OPTIONS...: sets NAME_pid and NAME_url.
seeded_store() {
  local name=$1 binary=$2
  shift 2
  if [[ $name == large ]]; then fill_large "$(db_of large)"; else "$binary" seed --db "$(db_of "$name")" >/dev/null; fi
  local store_runner=("${servers[@]+"${servers[@]}"}")
  [[ -z ${STORE_CORES:-} ]] || store_runner=(taskset -c "$STORE_CORES")
  start_store "$name" "$work" "$binary" --db "$(db_of "$name")" --quiet "$@" || { echo "bench/server: $binary did not start" >&2; exit 1; }
}
# The stores take every sign-in of the mix from 127.0.0.1 (nginx's address too).
store_options=(--max-connections-per-address $((connections * 2)) --address-sign-ins 1000000 --hash-queue 64)
# (the first two words are the per-address cap, which the balanced instances replace)
seeded_store store "$store" "${store_options[@]}"
seeded_store large "$store" "${store_options[@]}"
[[ -z $baseline ]] || seeded_store baseline "$baseline" --threads $((connections + 8))
echo "bench/server: starting PostgreSQL..." >&2
pg_uri=$(DURABLE=1 "$root/server/tests/postgresql.sh" start "$pg_dir")
# Behind nginx every connection comes from 127.0.0.1, up to keepalive + busy ones per nginx
# worker: room for all of them, so the balancer's own connections are never refused.
balanced_options=(--max-connections-per-address 4096 --max-connections 8192 "${store_options[@]:2}")
# Instances that share one machine with each other and with nginx may do better with fewer
# threads each than one instance alone (BALANCED_THREADS: --threads of every proxied one).
[[ -z ${BALANCED_THREADS:-} ]] || balanced_options+=(--threads "$BALANCED_THREADS")
seeded_store pg1 "$store" "${balanced_options[@]}" --releases "$work/releases"
seeded_store pg2 "$store" "${balanced_options[@]}" --releases "$work/releases"
seeded_store proxied "$store" "${balanced_options[@]}"

# nginx with the same bytes at the same path, as application/json.
mkdir -p "$work/www/api" "$work/nginx-temp"
curl -sf "$store_url/api/games.php" -o "$work/www/api/games.php"
bytes=$(stat -c %s "$work/www/api/games.php")
games=$(grep -o '"id":' "$work/www/api/games.php" | wc -l)
mkdir -p "$work/www-large/api"
curl -sf "$large_url/api/games.php" -o "$work/www-large/api/games.php"
large_bytes=$(stat -c %s "$work/www-large/api/games.php")
large_gzip_bytes=$(curl -sf -H 'Accept-Encoding: gzip' "$large_url/api/games.php" | wc -c)
[[ $(curl -sf -H 'Accept-Encoding: gzip' "$large_url/api/games.php" | gzip -dc | cmp - "$work/www-large/api/games.php" && echo same) == same ]] ||
  { echo "bench/server: the gzip answer does not decode to the catalogue" >&2; exit 1; }
free_port() {
  local port=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}
nginx_port=$(free_port 18080)
balancer_port=$(free_port $((nginx_port + 1)))
large_port=$(free_port $((balancer_port + 1)))
proxied_port=$(free_port $((large_port + 1)))
# The pieces of an nginx configuration: a server of a folder's files, as application/json,
# and a load balancer with keep-alive connections to the stores it is given.
static_server() { # PORT FOLDER
  printf '  server {\n    listen 127.0.0.1:%s;\n    root %s;\n' "$1" "$2"
  printf '    location / { types { } default_type application/json; }\n  }\n'
}
balancer() { # NAME PORT STORE_URL...
  local name=$1 port=$2 url
  shift 2
  printf '  upstream %s {\n' "$name"
  for url; do printf '    server %s;\n' "${url#http://}"; done
  printf '    keepalive 64;\n  }\n'
  printf '  server {\n    listen 127.0.0.1:%s;\n    location / {\n      proxy_pass http://%s;\n' "$port" "$name"
  printf '      proxy_http_version 1.1;\n      proxy_set_header Connection "";\n      proxy_set_header Host $host;\n    }\n  }\n'
}
# nginx_conf FILE WORKERS: a configuration whose http block holds what the input says.
nginx_conf() {
  {
    cat <<CONF
daemon off;
worker_processes $2;
pid ${1%.conf}.pid;
error_log ${1%.conf}-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
CONF
    cat
    echo "}"
  } >"$1"
}
{
  static_server "$nginx_port" "$work/www"
  static_server "$large_port" "$work/www-large"
  # The load balancer in front of the two instances, and the same in front of the one on SQLite.
  balancer stores "$balancer_port" "$pg1_url" "$pg2_url"
  balancer proxied "$proxied_port" "$proxied_url"
} | nginx_conf "$work/nginx.conf" auto
chmod -R a+rX "$work" # nginx's workers drop to an unprivileged user when started as root
"${servers[@]}" nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx.err" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/api/games.php" && break; sleep 0.05; done
cmp -s <(curl -sf "http://127.0.0.1:$nginx_port/api/games.php") "$work/www/api/games.php" ||
  { echo "bench/server: nginx does not serve the catalogue" >&2; cat "$work/nginx.err" "$work/nginx-error.log" >&2; exit 1; }
pg_url="http://127.0.0.1:$balancer_port"
cmp -s <(curl -sf "$pg_url/api/games.php") "$work/www/api/games.php" ||
  { echo "bench/server: the instances on PostgreSQL do not answer the same catalogue" >&2; cat "$work/nginx-error.log" >&2; exit 1; }

run_wrk() { "${client[@]}" wrk -t"$threads" -c"$connections" -d"$duration" --latency "$1"; }
# Each store right beside the nginx run it is compared with, before the writes load the machine.
echo "bench/server: wrk on the store and on nginx ($duration each)..." >&2
run_wrk "$store_url/api/games.php" >"$work/wrk-store.txt"
run_wrk "http://127.0.0.1:$nginx_port/api/games.php" >"$work/wrk-nginx.txt"
echo "bench/server: wrk on the store and on nginx with $large_games games ($duration each)..." >&2
run_wrk "$large_url/api/games.php" >"$work/wrk-large.txt"
run_wrk "http://127.0.0.1:$large_port/api/games.php" >"$work/wrk-nginx-large.txt"
"${client[@]}" wrk -t"$threads" -c"$connections" -d"$duration" --latency -H 'Accept-Encoding: gzip' "$large_url/api/games.php" \
  >"$work/wrk-large-gzip.txt"
if [[ -n $baseline ]]; then
  echo "bench/server: wrk on the baseline store ($duration)..." >&2
  run_wrk "$baseline_url/api/games.php" >"$work/wrk-baseline.txt"
fi
echo "bench/server: wrk on the two instances on PostgreSQL behind nginx ($duration)..." >&2
run_wrk "$pg_url/api/games.php" >"$work/wrk-pg.txt"
echo "bench/server: wrk on one instance on SQLite behind nginx ($duration)..." >&2
run_wrk "http://127.0.0.1:$proxied_port/api/games.php" >"$work/wrk-proxied.txt"

# The same three on cores of their own, as on machines of their own (from THREADS + 12
# cores up): nginx with 4 workers on the 4 cores after wrk's, one instance on SQLite alone on
# the next 4, and two instances on PostgreSQL behind that nginx, each on 4 cores of its own
# (the first of them on the SQLite instance's cores, which is idle while they run).
apart=""
if ((${#client[@]} && cores >= threads + 12)); then
  apart=1
  nginx_cores="$threads-$((threads + 3))"
  first_cores="$((threads + 4))-$((threads + 7))"
  second_cores="$((threads + 8))-$((threads + 11))"
  STORE_CORES=$first_cores seeded_store alone "$store" "${balanced_options[@]}"
  STORE_CORES=$first_cores seeded_store apart1 "$store" "${balanced_options[@]}" --releases "$work/releases"
  STORE_CORES=$second_cores seeded_store apart2 "$store" "${balanced_options[@]}" --releases "$work/releases"
  apart_static_port=$(free_port $((proxied_port + 1)))
  apart_balancer_port=$(free_port $((apart_static_port + 1)))
  {
    static_server "$apart_static_port" "$work/www"
    balancer apart "$apart_balancer_port" "$apart1_url" "$apart2_url"
  } | nginx_conf "$work/nginx-apart.conf" 4
  taskset -c "$nginx_cores" nginx -c "$work/nginx-apart.conf" -p "$work" 2>"$work/nginx-apart.err" &
  apart_nginx_pid=$!
  for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$apart_balancer_port/api/games.php" && break; sleep 0.05; done
  cmp -s <(curl -sf "http://127.0.0.1:$apart_balancer_port/api/games.php") "$work/www/api/games.php" ||
    { echo "bench/server: the instances on cores of their own do not answer the catalogue" >&2; exit 1; }
  echo "bench/server: wrk on the same, each on cores of its own ($duration each)..." >&2
  run_wrk "$alone_url/api/games.php" >"$work/wrk-apart-alone.txt"
  run_wrk "http://127.0.0.1:$apart_static_port/api/games.php" >"$work/wrk-apart-nginx.txt"
  run_wrk "http://127.0.0.1:$apart_balancer_port/api/games.php" >"$work/wrk-apart-pg.txt"
  for pid in "$alone_pid" "$apart1_pid" "$apart2_pid" "$apart_nginx_pid"; do kill "$pid" && wait "$pid" 2>/dev/null; done
  alone_pid="" apart1_pid="" apart2_pid="" apart_nginx_pid=""
fi
# Writes: PUT of one catalogue record by an administrator, one write transaction each, so
# each pays the database's synced commit (synchronous = FULL here; NORMAL before).
write_connections=${WRITE_CONNECTIONS:-8}
write_duration=${WRITE_DURATION:-5s}
run_writes() {
  local name=$1 binary=$2 url=$3
  printf '%s\n' 'bench password' |
    "$binary" user add --db "$(db_of "$name")" --email "bench@example.org" --username Bench --admin >/dev/null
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
  "${client[@]}" wrk -t1 -c"$write_connections" -d"$write_duration" --latency -s "$work/put-$name.lua" "$url/api/games.php/1" \
    >"$work/wrk-put-$name.txt"
}
run_writes store "$store" "$store_url"
[[ -z $baseline ]] || run_writes baseline "$baseline" "$baseline_url"
run_writes pg1 "$store" "$pg_url"
mv "$work/wrk-put-pg1.txt" "$work/wrk-put-pg.txt"

# The mix: each wrk thread signs in (an Argon2id check), then buys MIX_PURCHASES games with
# the session it got, and signs in again. Purchases of owned games add nothing but still take
# their write transaction.
mix_connections=${MIX_CONNECTIONS:-8}
mix_duration=${MIX_DURATION:-10s}
mix_purchases=${MIX_PURCHASES:-9}
run_mix() {
  local name=$1 binary=$2 url=$3
  printf '%s\n' 'buyer password' |
    "$binary" user add --db "$(db_of "$name")" --email "buyer@example.org" --username Buyer >/dev/null
  cat >"$work/mix.lua" <<LUA
local every = $((mix_purchases + 1))
LUA
  cat >>"$work/mix.lua" <<'LUA'
local cookie = nil
local step = 0
local sign_in = '{"email":"buyer@example.org","password":"buyer password"}'
request = function()
  step = step + 1
  if cookie == nil or (step - 1) % every == 0 then
    return wrk.format("POST", "/api/auth.php?action=login", {["Content-Type"] = "text/plain"}, sign_in)
  end
  local game = (step % 14) + 1
  return wrk.format("POST", "/api/library.php?action=buy",
    {["Content-Type"] = "application/json", ["Cookie"] = cookie}, '{"game_ids":[' .. game .. ']}')
end
response = function(status, headers, body)
  local set = headers["Set-Cookie"] or headers["set-cookie"]
  if set then cookie = string.match(set, "^([^;]*)") end
end
LUA
  echo "bench/server: wrk sign-in + purchase mix on $name ($mix_duration, $mix_connections connections)..." >&2
  # A sign-in waits its turn for a hash: a longer timeout than wrk's 2 s counts it instead of dropping it.
  "${client[@]}" wrk -t1 -c"$mix_connections" -d"$mix_duration" --timeout 10s --latency -s "$work/mix.lua" "$url" \
    >"$work/wrk-mix-$name.txt"
}
run_mix store "$store" "$store_url"
run_mix pg1 "$store" "$pg_url"
mv "$work/wrk-mix-pg1.txt" "$work/wrk-mix-pg.txt"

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
columns+=(pg proxied nginx)
names+=("2 stores, PostgreSQL" "1 store behind nginx" "nginx (static file)")
row() {
  local title=$1 what=$2
  printf '%-14s' "$title"
  for column in "${columns[@]}"; do printf ' %22s' "$(figure "$work/wrk-$column.txt" "$what")"; done
  printf '\n'
}
{
  echo "GET /api/games.php: $games games, $bytes bytes; wrk $threads threads, $connections connections, $duration each"
  if ((${#client[@]})); then echo "wrk on cores 0-$((threads - 1)), the servers on the other $((cores - threads))"; fi
  if [[ -n ${BALANCED_THREADS:-} ]]; then echo "the instances behind nginx with --threads $BALANCED_THREADS"; fi
  echo "2 stores, PostgreSQL: two instances on one PostgreSQL database behind nginx (upstream, keep-alive)"
  [[ -z $baseline ]] || echo "baseline: $baseline"
  printf '%-14s' ""
  for name in "${names[@]}"; do printf ' %22s' "$name"; done
  printf '\n'
  row "requests/s" rps
  for p in p50 p75 p90 p99; do row "latency $p" $p; done
  row "errors" errors
  printf '%-14s' "PUT writes/s"
  for column in "${columns[@]}"; do
    if [[ -f $work/wrk-put-$column.txt ]]; then printf ' %22s' "$(figure "$work/wrk-put-$column.txt" rps)"; else printf ' %22s' "-"; fi
  done
  printf '\n%-14s' "PUT p99"
  for column in "${columns[@]}"; do
    if [[ -f $work/wrk-put-$column.txt ]]; then printf ' %22s' "$(figure "$work/wrk-put-$column.txt" p99)"; else printf ' %22s' "-"; fi
  done
  printf '\n'
  for what in rps p99 errors; do
    case $what in rps) title="mix req/s" ;; p99) title="mix p99" ;; errors) title="mix errors" ;; esac
    printf '%-14s' "$title"
    for column in "${columns[@]}"; do
      if [[ -f $work/wrk-mix-$column.txt ]]; then printf ' %22s' "$(figure "$work/wrk-mix-$column.txt" "$what")"; else printf ' %22s' "-"; fi
    done
    printf '\n'
  done
  # Against the targets: the store at >= 0.9 x nginx's requests/s with p99 <= 2 x nginx's, the
  # two instances on PostgreSQL at least as fast as one on SQLite.
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
  seconds() { awk -v t="$1" 'BEGIN { n = t + 0; if (t ~ /us$/) n /= 1e6; else if (t ~ /ms$/) n /= 1e3; else if (t ~ /m$/) n *= 60; printf "%.6f", n }'; }
  echo
  echo "GET /api/games.php against nginx (static file, same bytes):"
  printf '%-26s %12s %12s %12s %12s %10s %10s\n' "" "store req/s" "nginx req/s" "store p99" "nginx p99" "req/s x" "p99 x"
  for pair in "store nginx $games" "large nginx-large $large_games"; do
    read -r mine theirs count <<<"$pair"
    printf '%-26s %12s %12s %12s %12s %10s %10s\n' "$count games" \
      "$(figure "$work/wrk-$mine.txt" rps)" "$(figure "$work/wrk-$theirs.txt" rps)" \
      "$(figure "$work/wrk-$mine.txt" p99)" "$(figure "$work/wrk-$theirs.txt" p99)" \
      "$(ratio "$(figure "$work/wrk-$mine.txt" rps)" "$(figure "$work/wrk-$theirs.txt" rps)")" \
      "$(ratio "$(seconds "$(figure "$work/wrk-$mine.txt" p99)")" "$(seconds "$(figure "$work/wrk-$theirs.txt" p99)")")"
  done
  echo "$large_games games gzip: $(figure "$work/wrk-large-gzip.txt" rps) req/s, p99 $(figure "$work/wrk-large-gzip.txt" p99)," \
    "$large_gzip_bytes bytes (as is: $large_bytes bytes)"
  echo "2 stores on PostgreSQL / 1 store on SQLite, requests/s: $(ratio "$(figure "$work/wrk-pg.txt" rps)" "$(figure "$work/wrk-store.txt" rps)")"
  echo "2 stores on PostgreSQL / 1 store on SQLite, both behind nginx, requests/s:" \
    "$(ratio "$(figure "$work/wrk-pg.txt" rps)" "$(figure "$work/wrk-proxied.txt" rps)")"
  if [[ -n $apart ]]; then
    echo
    echo "Each on cores of its own (4 each: nginx $nginx_cores, the instances $first_cores and $second_cores):"
    printf '%-40s %12s %12s\n' "" "req/s" "p99"
    for pair in "1 store on SQLite alone:apart-alone" "2 stores on PostgreSQL behind nginx:apart-pg" \
      "nginx (static file):apart-nginx"; do
      printf '%-40s %12s %12s\n' "${pair%%:*}" "$(figure "$work/wrk-${pair##*:}.txt" rps)" "$(figure "$work/wrk-${pair##*:}.txt" p99)"
    done
    echo "2 stores on PostgreSQL behind nginx / 1 store alone, requests/s:" \
      "$(ratio "$(figure "$work/wrk-apart-pg.txt" rps)" "$(figure "$work/wrk-apart-alone.txt" rps)")"
    echo "1 store alone / nginx (static file), requests/s:" \
      "$(ratio "$(figure "$work/wrk-apart-alone.txt" rps)" "$(figure "$work/wrk-apart-nginx.txt" rps)")"
  fi
  if [[ -n $baseline ]]; then
    awk -v new="$(figure "$work/wrk-store.txt" rps)" -v old="$(figure "$work/wrk-baseline.txt" rps)" \
      'BEGIN { printf "store / baseline requests/s: %.2f\n", new / old }'
  fi
  echo
  for column in "${columns[@]}" large nginx-large large-gzip; do echo "--- wrk on $column"; cat "$work/wrk-$column.txt"; done
  for column in store baseline pg; do
    if [[ -f $work/wrk-put-$column.txt ]]; then
      echo "--- wrk PUT on $column"
      cat "$work/wrk-put-$column.txt"
    fi
    if [[ -f $work/wrk-mix-$column.txt ]]; then
      echo "--- wrk sign-in + purchase mix on $column"
      cat "$work/wrk-mix-$column.txt"
    fi
  done
} >"$report"
sed '/^--- /,$d' "$report"
echo "(full wrk reports: $report)"

# The line-rate rows (the catalogue at two loads, a large package by 1 and 16 downloads, the
# same through nginx with X-Accel-Redirect), each server on cores of its own, after this
# run's servers are gone (LINE_RATE=0 skips them).
cleanup
trap - EXIT
if [[ ${LINE_RATE:-1} != 0 ]]; then
  STORE=$store DURATION=$duration "$root/bench/server/line_rate.sh"
fi
