#!/usr/bin/env bash
# The store at line rate, beside nginx, each server on cores of its own and the client on
# others (from 4 cores up): the 14-game catalogue GET at bench/server's default load (2 wrk
# threads, 64 connections) and at 4 threads x 128 connections, against nginx serving the same
# bytes; a package of PACKAGE_MB (default 200) MB downloaded by 1 and by 16 clients at once,
# from the store (sendfile), from nginx serving the same file, and from nginx in front of a
# store run with --accel-redirect (the store checks the address, nginx sends the file). It
# prints the cores each process runs on, requests/s, p99, MB/s and each server's peak memory,
# with the ratios to nginx; bench/server/run.sh runs it after its own rows.
#
#   bench/server/line_rate.sh
#   DURATION=20s PACKAGE_MB=500 bench/server/line_rate.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/store.sh"
store=${STORE:-$root/build/test/bin/brambledock-store}
duration=${DURATION:-10s}
package_mb=${PACKAGE_MB:-200}
for tool in wrk nginx curl zstd taskset; do
  command -v "$tool" >/dev/null || { echo "bench/server: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x $store ]] || { echo "bench/server: $store is missing; build it with 'make build-test'" >&2; exit 1; }

# The cores this process may use (under taskset, only those), one a line, from taskset's list
# ("0-3,8,10-11"); their number, not nproc's (which OMP_NUM_THREADS can change).
mapfile -t usable < <(taskset -cp $$ | sed 's/.*: //' | tr , '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
cores=${#usable[@]}
# Cores: a third for the client, the rest split evenly between the two servers compared (the
# store and nginx; nginx in front of the store for the X-Accel-Redirect row, on nginx's cores,
# with its store on the store's). Below 4 cores all share them all.
client=() store_on=() nginx_on=()
nginx_workers=auto
if ((cores >= 4)); then
  ncl=$((cores / 3)) nsv=$(((cores - cores / 3) / 2))
  list() { local IFS=,; echo "${usable[*]:$1:$2}"; }
  client=(taskset -c "$(list 0 "$ncl")")
  store_on=(taskset -c "$(list "$ncl" "$nsv")")
  nginx_on=(taskset -c "$(list $((ncl + nsv)) "$nsv")")
  nginx_workers=$nsv
fi

work=$(mktemp -d /tmp/brambledock-linerate.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# The store with the catalogue and one package, which a buyer owns.
db=$work/store.db
releases=$work/releases
"$store" seed --db "$db" >/dev/null
printf '%s\n' 'buyer password' | "$store" user add --db "$db" --email buyer@example.org --username Buyer >/dev/null
mkdir -p "$work/game/bin"
head -c $((package_mb * 1024 * 1024)) /dev/urandom >"$work/game/bin/game"
tar -C "$work/game" --zstd -cf "$work/game.tar.zst" bin
b64() { base64 -w0; }
{
  echo "untrusted comment: signature from minisign secret key"
  { printf 'Ed'; printf 'k%.0s' {1..8}; printf 's%.0s' {1..64}; } | b64
  printf '\ntrusted comment: timestamp:1\tgame:1 version:1.0.0 launch:bin/game installed_size:%s platform:linux-x86_64\n' \
    $((package_mb * 1024 * 1024))
  printf 'g%.0s' {1..64} | b64
  echo
} >"$work/game.tar.zst.minisig"
"$store" publish-game --db "$db" --releases "$releases" --game 1 --file "$work/game.tar.zst" \
  --signature "$work/game.tar.zst.minisig" >/dev/null
package_bytes=$(stat -c %s "$work/game.tar.zst")
rm -rf "$work/game"

options=(--db "$db" --releases "$releases" --quiet --max-connections-per-address 1024 --address-sign-ins 1000000)
store_runner=("${store_on[@]+"${store_on[@]}"}")
start_store store "$work" "$store" "${options[@]}" || exit 1
pids+=("$store_pid")
# The same store again, which hands the files to nginx.
start_store accel_store "$work" "$store" "${options[@]}" --accel-redirect /store-files || exit 1
pids+=("$accel_store_pid")

cookie=$(curl -sf -D - -o /dev/null -H 'Content-Type: text/plain' \
  --data '{"email":"buyer@example.org","password":"buyer password"}' "$store_url/api/auth.php?action=login" |
  sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p')
curl -sf -o /dev/null -H "Cookie: $cookie" -H 'Content-Type: application/json' --data '{"game_ids":[1]}' \
  "$store_url/api/library.php?action=buy"
package_url=$(curl -sf -H "Cookie: $cookie" "$store_url/api/library.php?action=package&id=1&platform=linux-x86_64" |
  sed 's/.*"url":"\([^"]*\)".*/\1/')
download_path=${package_url#"$store_url"}
download_file=${download_path%%\?*}

# nginx: the catalogue's bytes and the package at the same paths, as static files; and a
# front for a second store instance run with --accel-redirect, whose internal location
# serves the release folder.
mkdir -p "$work/www/api" "$work/www$(dirname "$download_file")" "$work/nginx-temp"
curl -sf "$store_url/api/games.php" -o "$work/www/api/games.php"
ln "$releases/$(ls "$releases" | head -1)" "$work/www$download_file"
free_port() {
  local port=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}
static_port=$(free_port 18801)
front_port=$(free_port $((static_port + 1)))
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes $nginx_workers;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  server {
    listen 127.0.0.1:$static_port;
    root $work/www;
    location /api/ { types { } default_type application/json; }
    location /games/ { types { } default_type application/octet-stream; }
  }
  upstream store { server ${accel_store_url#http://}; keepalive 64; }
  server {
    listen 127.0.0.1:$front_port;
    location / {
      proxy_pass http://store;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
    }
    location /store-files/ { internal; alias $releases/; types { } default_type application/octet-stream; }
  }
}
CONF
chmod -R a+rX "$work"
"${nginx_on[@]+"${nginx_on[@]}"}" nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx.err" &
pids+=($!)
nginx_pid=$!
static_url=http://127.0.0.1:$static_port
front_url=http://127.0.0.1:$front_port
for url in "$static_url/api/games.php" "$front_url/api/games.php"; do
  for _ in $(seq 100); do curl -sf -o /dev/null "$url" && break; sleep 0.05; done
done
cmp -s <(curl -sf "$static_url/api/games.php") "$work/www/api/games.php" ||
  { echo "bench/server: nginx does not serve the catalogue" >&2; cat "$work/nginx.err" "$work/nginx-error.log" >&2; exit 1; }
for url in "$store_url" "$static_url" "$front_url"; do
  [[ $(curl -sf "$url$download_path" | cmp - "$work/game.tar.zst" && echo same) == same ]] ||
    { echo "bench/server: $url does not send the package" >&2; cat "$work/nginx-error.log" >&2; exit 1; }
done

# Peak memory (VmHWM) of a process and all its children, in MiB.
peak_mib() {
  local total=0 pid
  for pid in $1 $(pgrep -P "$1"); do
    total=$((total + $(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo $((total / 1024))
}
cores_of() { taskset -cp "$1" | sed 's/.*: //'; }

wrk_row() { # NAME THREADS CONNECTIONS URL
  "${client[@]+"${client[@]}"}" wrk -t"$2" -c"$3" -d"$duration" --latency "$4" >"$work/wrk-$1.txt"
}
echo "bench/server: catalogue GET on the store and on nginx ($duration each, twice)..." >&2
wrk_row store-default 2 64 "$store_url/api/games.php"
wrk_row nginx-default 2 64 "$static_url/api/games.php"
wrk_row store-wide 4 128 "$store_url/api/games.php"
wrk_row nginx-wide 4 128 "$static_url/api/games.php"

# N concurrent downloads of the package from URL; MB/s of all of them together.
downloads() { # N URL
  local started ended
  started=$(date +%s.%N)
  for ((i = 0; i < $1; i++)); do "${client[@]+"${client[@]}"}" curl -sf -o /dev/null "$2" & done
  wait $(jobs -p | grep -v -w -e "$store_pid" -e "$accel_store_pid" -e "$nginx_pid" || true)
  ended=$(date +%s.%N)
  awk -v n="$1" -v b="$package_bytes" -v s="$started" -v e="$ended" 'BEGIN { printf "%.0f", n * b / (e - s) / 1e6 }'
}
echo "bench/server: the package by 1 and by 16 downloads at once, from each..." >&2
store_before=$(peak_mib "$store_pid")
nginx_before=$(peak_mib "$nginx_pid")
declare -A rate
for who in store nginx accel; do
  case $who in store) url=$store_url$download_path ;; nginx) url=$static_url$download_path ;; accel) url=$front_url$download_path ;; esac
  downloads 1 "$url" >/dev/null # the file in the page cache, the connections warm
  rate[$who-1]=$(downloads 1 "$url")
  rate[$who-16]=$(downloads 16 "$url")
done

figure() {
  case $2 in
    rps) awk '/^Requests\/sec:/ {print $2}' "$1" ;;
    p99) awk '$1 == "99%" {print $2; exit}' "$1" ;;
  esac
}
seconds() { awk -v t="$1" 'BEGIN { n = t + 0; if (t ~ /us$/) n /= 1e6; else if (t ~ /ms$/) n /= 1e3; else if (t ~ /m$/) n *= 60; printf "%.6f", n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

results="$root/bench/results"
mkdir -p "$results"
report="$results/server-line-rate-$(date +%Y%m%d-%H%M%S).txt"
{
  echo "Line rate: $cores cores; client (wrk, curl) on ${client[2]:-all}; the store on $(cores_of "$store_pid")" \
    "(default threads); nginx ($nginx_workers workers) on $(cores_of "$nginx_pid");" \
    "the --accel-redirect store on $(cores_of "$accel_store_pid")"
  echo
  echo "GET /api/games.php (14 games, $(stat -c %s "$work/www/api/games.php") bytes), $duration each:"
  printf '%-22s %12s %12s %10s %10s %8s %8s\n' "" "store req/s" "nginx req/s" "store p99" "nginx p99" "req/s x" "p99 x"
  for load in "default:2 threads x 64" "wide:4 threads x 128"; do
    name=${load%%:*}
    s=$work/wrk-store-$name.txt n=$work/wrk-nginx-$name.txt
    printf '%-22s %12s %12s %10s %10s %8s %8s\n' "${load#*:}" "$(figure "$s" rps)" "$(figure "$n" rps)" \
      "$(figure "$s" p99)" "$(figure "$n" p99)" "$(ratio "$(figure "$s" rps)" "$(figure "$n" rps)")" \
      "$(ratio "$(seconds "$(figure "$s" p99)")" "$(seconds "$(figure "$n" p99)")")"
  done
  echo
  echo "Package of $package_bytes bytes, MB/s of all downloads together:"
  printf '%-34s %10s %10s\n' "" "1 at once" "16 at once"
  printf '%-34s %10s %10s\n' "store (sendfile)" "${rate[store-1]}" "${rate[store-16]}"
  printf '%-34s %10s %10s\n' "nginx (static file)" "${rate[nginx-1]}" "${rate[nginx-16]}"
  printf '%-34s %10s %10s\n' "nginx with X-Accel-Redirect" "${rate[accel-1]}" "${rate[accel-16]}"
  printf '%-34s %10s %10s\n' "store / nginx" "$(ratio "${rate[store-1]}" "${rate[nginx-1]}")" \
    "$(ratio "${rate[store-16]}" "${rate[nginx-16]}")"
  echo "peak memory (VmHWM, MiB): store $store_before before the downloads, $(peak_mib "$store_pid") after;" \
    "nginx (all processes) $nginx_before before, $(peak_mib "$nginx_pid") after;" \
    "the --accel-redirect store $(peak_mib "$accel_store_pid")"
  echo
  for f in "$work"/wrk-*.txt; do echo "--- $(basename "$f" .txt)"; cat "$f"; done
} >"$report"
sed '/^--- /,$d' "$report"
echo "(full wrk reports: $report)"
