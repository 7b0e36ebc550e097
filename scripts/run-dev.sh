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
source "$root/scripts/lib/store.sh"
source "$root/scripts/lib/private-display.sh"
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

store_pid=""
cleanup() {
  if [[ -n $store_pid ]]; then
    kill "$store_pid" 2>/dev/null || true
    wait "$store_pid" 2>/dev/null || true
  fi
  stop_private_display
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! start_store store "$data" "$store" --db "$db" --listen "$host:$port"; then
  store_pid=""
  echo "run-dev: the store did not start." >&2
  exit 1
fi
echo "run-dev: store listening on $store_url (requests logged to $data/store.log)"

if [[ ! -x $app ]]; then
  echo "run-dev: $app is not built yet (the desktop program is not part of this build);"
  echo "         the store keeps running at http://$host:$port until you press Ctrl-C."
  wait "$store_pid"
  exit 0
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  start_private_display 1366x768x24 || exit 1
  echo "run-dev: no display found; started a virtual one (Xvfb) on $DISPLAY. The window runs"
  echo "         there unseen; close it with Ctrl-C here."
fi

echo "run-dev: starting $app"
status=0
"$app" "$@" || status=$?
exit "$status"
