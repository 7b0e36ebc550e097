#!/usr/bin/env bash
# What `make run` runs after `make build-dev`: the reference store on 127.0.0.1:8787 (the dev
# build's store address) with a seeded dev database, then the desktop program against it.
# The store stops when the program's window closes (or on Ctrl-C).
#
# The dev database lives in build/dev/store/ (ignored by git); delete that folder to start
# over. On its first start the script seeds the catalogue and creates an administrator
# with a generated password, which it prints once and keeps nowhere.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/dev/bin"
store="$bin/brambledock-store"
app="$bin/brambledock"
data="$root/build/dev/store"
db="$data/store.db"
host=127.0.0.1
port=8787
admin_email=admin@brambledock.test

if [[ ! -x $store ]]; then
  echo "run-dev: $store is missing; build it with 'make build-dev'." >&2
  exit 1
fi
mkdir -p "$data"

if [[ ! -f $db ]]; then
  # Made under a scratch name and moved into place at the end, so an interrupted first
  # start never leaves a store without its administrator.
  scratch="$data/first-start.db"
  rm -rf "$scratch" "$scratch-wal" "$scratch-shm" "$scratch.releases"
  "$store" seed --db "$scratch" >/dev/null
  # Two seeded games get a real demo package, signed with the dev build's games key.
  rm -rf "$db.releases"
  "$root/scripts/publish-demo-games.sh" "$store" "$scratch" --releases "$db.releases" >/dev/null
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  printf '%s\n' "$password" |
    "$store" user add --db "$scratch" --email "$admin_email" --username Admin --admin >/dev/null
  mv "$scratch" "$db"
  cat <<MESSAGE

  New dev store with a demo catalogue in $data
  Administrator account (the password is shown this once and stored nowhere):
      email:    $admin_email
      password: $password
  Lost it? $store user password --db $db --email $admin_email  (new password on stdin)

MESSAGE
fi

if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
  echo "run-dev: something already listens on $host:$port (another 'make run'?); stop it first." >&2
  exit 1
fi

server_pid=""
xvfb_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

announce="$data/serve.out"
log="$data/store.log"
: >"$announce"
"$store" serve --db "$db" --listen "$host:$port" >"$announce" 2>>"$log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$announce" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run-dev: the store did not start:" >&2
    tail -n 5 "$log" >&2
    server_pid=""
    exit 1
  fi
  sleep 0.1
done
echo "run-dev: store $(cat "$announce") (requests logged to $log)"

if [[ ! -x $app ]]; then
  echo "run-dev: $app is not built yet (the desktop program is not part of this build);"
  echo "         the store keeps running at http://$host:$port until you press Ctrl-C."
  wait "$server_pid"
  exit 0
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  display=99
  while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
  done
  export DISPLAY=":$display"
  echo "run-dev: no display found; started a virtual one (Xvfb) on :$display. The window runs"
  echo "         there unseen; close it with Ctrl-C here."
fi

echo "run-dev: starting $app"
status=0
"$app" "$@" || status=$?
exit "$status"
