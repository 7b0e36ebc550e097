#!/usr/bin/env bash
# The PostgreSQL server the store's tests run on, private to one build tree: a new cluster
# in DIR (initdb), listening on a Unix socket in DIR only (no TCP port), without fsync (the
# tests check answers, not durability; DURABLE=1 keeps it, for benchmarks), stopped and
# removed again after the tests.
#
#   server/tests/postgresql.sh start DIR   # prints the URI of its "postgres" database
#   server/tests/postgresql.sh stop DIR
#   server/tests/postgresql.sh halt DIR    # stops the server, keeps the cluster
#   server/tests/postgresql.sh resume DIR  # starts it again, on the same socket
#
# TCP_PORT=N listens on 127.0.0.1:N too (and names the socket after N), for tests that cut
# the network between the store and its database.
#
# PostgreSQL refuses to run as root: as root, the server runs as the "postgres" system user
# of Debian's package (or "nobody" without it), which owns DIR.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?the folder of the cluster}
bin=${POSTGRESQL_BIN:-}
if [[ -z $bin ]]; then
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
[[ -x $bin/initdb && -x $bin/pg_ctl ]] || {
  echo "postgresql.sh: no PostgreSQL server found (scripts/install-deps.sh installs Debian's postgresql)" >&2
  exit 1
}

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  as_owner=(runuser -u "$owner" --)
fi

stop() {
  if [[ -f $dir/data/postmaster.pid ]]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

run_server() {
  local settings="-c listen_addresses=${TCP_PORT:+127.0.0.1} -c unix_socket_directories=$dir"
  settings+=" -c port=${TCP_PORT:-5432} -c max_connections=400"
  [[ ${DURABLE:-} == 1 ]] || settings+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$settings" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case $action in
  start)
    stop # what a killed run left behind
    mkdir -p "$dir"
    chmod 700 "$dir"
    [[ ${#as_owner[@]} -eq 0 ]] || chown "$owner" "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 --locale=C \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    run_server
    echo "postgresql:///postgres?host=$dir&port=${TCP_PORT:-5432}&user=postgres"
    ;;
  stop) stop ;;
  halt) "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null ;;
  resume) run_server ;;
  *)
    echo "postgresql.sh: start, stop, halt or resume, not $action" >&2
    exit 2
    ;;
esac
