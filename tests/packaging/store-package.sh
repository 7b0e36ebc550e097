#!/usr/bin/env bash
# The store's Debian package as an operator meets it: installed with dpkg, its unit file valid
# for systemd, and the server started exactly as the unit starts it (its ExecStart, with the
# settings of /etc/default/brambledock-store) but on a throwaway state directory and a free
# loopback port, answering the store's contract; then again with TLS on in its settings, its
# readiness check (ExecStartPost) passing over TLS. Removes the package at the end.
#   tests/packaging/store-package.sh BUILD_DIR     (a tree where brambledock-store is built)
# Needs root; says so and succeeds without doing anything otherwise.
set -euo pipefail

build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "store-package: skipped, installing a package needs root (the CI runs as root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' brambledock-store 2>/dev/null | grep -q "install ok installed"; then
  echo "store-package: skipped, brambledock-store is already installed on this machine"
  exit 0
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -z $server_pid ]] || { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  dpkg --purge brambledock-store >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "store-package: FAILED: $*" >&2; exit 1; }

deb=$("$root/packaging/build-deb.sh" brambledock-store "$build" "$work/out")
dpkg --install "$deb" >/dev/null
unit=/lib/systemd/system/brambledock-store.service
[[ -f $unit && -x /usr/bin/brambledock-store && -f /etc/default/brambledock-store ]] || fail "package files missing"
echo "store-package: installed $(dpkg-query -W brambledock-store)"

# Any warning about the unit counts as a failure.
verify=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[[ -z $verify ]] || fail "systemd-analyze verify: $verify"
echo "store-package: systemd-analyze verify: no complaint"

# The unit's command line, expanded the way systemd does: ${VAR} as one word, $VAR split on
# blanks, from the environment file; the state directory replaced by a throwaway one.
state=$work/state
mkdir -m 750 "$state"
# expand KEY OUT: the unit's KEY= line, expanded as systemd does, one word a line in OUT.
expand() {
  local line
  line=$(sed -n "s/^$1=//p" "$unit")
  [[ -n $line ]] || fail "no $1 in the unit"
  (
    set -a
    # shellcheck source=/dev/null
    . /etc/default/brambledock-store
    set +a
    BRAMBLEDOCK_STORE_LISTEN=127.0.0.1:$port
    command=${line//\/var\/lib\/brambledock-store/$state}
    # The words as systemd makes them: ${VAR} stays one word (also inside one), $VAR is split.
    words=()
    for word in $command; do
      case $word in
        \$\{*\}) name=${word:2:-1}; words+=("${!name}") ;;
        \$*) name=${word:1}; read -ra split <<<"${!name}"; words+=("${split[@]+"${split[@]}"}") ;;
        *)
          while [[ $word =~ \$\{([A-Za-z_][A-Za-z0-9_]*)\} ]]; do
            name=${BASH_REMATCH[1]}
            word=${word//"${BASH_REMATCH[0]}"/${!name}}
          done
          words+=("$word")
          ;;
      esac
    done
    printf '%s\n' "${words[@]}" >"$2"
  )
}
# start_unit SCHEME: the unit's ExecStart in the background on a fresh port, then its
# ExecStartPost, which must find the server ready.
start_unit() {
  local scheme=$1
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  expand ExecStart "$work/command"
  mapfile -t command <"$work/command"
  [[ ${command[0]} == /usr/bin/brambledock-store ]] || fail "ExecStart runs ${command[0]}"
  echo "store-package: starting ${command[*]}"
  "${command[@]}" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    curl -sf --cacert "$work/cert.pem" "$scheme://127.0.0.1:$port/api/games.php" >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended: $(cat "$work/server.log")"
    sleep 0.1
  done
  # What systemd runs once the server has started: it waits for readiness.
  expand ExecStartPost "$work/post"
  mapfile -t post <"$work/post"
  said=$("${post[@]}" 2>&1) || fail "ExecStartPost failed: ${post[*]}: $said"
  [[ $said == "$scheme://127.0.0.1:$port/readyz: 200" ]] || fail "ExecStartPost asked elsewhere: $said"
  echo "store-package: ExecStartPost ${post[*]}: $said"
}
stop_unit() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# A throwaway self-signed certificate for the TLS run (the plain run's curl ignores it).
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=store.example.org \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || fail "openssl could not make a certificate"
start_unit http

url=http://127.0.0.1:$port
[[ -f $state/store.db ]] || fail "no database in the state directory"
# First start: nothing seeded, no account.
[[ $(curl -sf "$url/api/games.php") == "[]" ]] || fail "the first start seeded a catalogue: $(curl -s "$url/api/games.php")"
# The store's contract, on the packaged server: the catalogue once seeded, credentialed calls
# from the program's origin only, accounts, and the update endpoint.
/usr/bin/brambledock-store seed --db "$state/store.db" >/dev/null
# Written by another process: the server's kept answer follows within a quarter second.
games=0
for _ in $(seq 20); do
  games=$(curl -sf "$url/api/games.php" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
  [[ $games -gt 0 ]] && break
  sleep 0.1
done
[[ $games -gt 0 ]] || fail "no catalogue after seeding"
allowed=$(curl -s -o /dev/null -D - -H "Origin: bramble://localhost" "$url/api/games.php" | tr -d '\r')
grep -qi '^access-control-allow-origin: bramble://localhost$' <<<"$allowed" || fail "the program's origin is not allowed: $allowed"
grep -qi '^access-control-allow-credentials: true$' <<<"$allowed" || fail "no credentials for the program's origin"
other=$(curl -s -o /dev/null -D - -H "Origin: https://elsewhere.example" "$url/api/games.php" | tr -d '\r')
! grep -qi '^access-control-allow-origin: https://elsewhere.example' <<<"$other" || fail "a foreign origin is allowed"
printf 'mot-de-passe-solide-42\n' | /usr/bin/brambledock-store user add --db "$state/store.db" \
  --email admin@example.org --username admin --admin >/dev/null
login=$(curl -s -c "$work/cookies" -H 'Content-Type: application/json' \
  -d '{"email":"admin@example.org","password":"mot-de-passe-solide-42"}' "$url/api/auth.php?action=login")
me=$(curl -s -b "$work/cookies" "$url/api/auth.php?action=me")
grep -q '"is_admin":true' <<<"$me" || fail "the administrator cannot sign in: $login / $me"
status=$(curl -s -o /dev/null -w '%{http_code}' "$url/api/updates.php")
[[ $status == 204 || $status == 200 ]] || fail "the update endpoint answers $status"
echo "store-package: the packaged server answers the store's contract"

# TLS on as /etc/default/brambledock-store suggests: the same unit, its readiness check over TLS.
stop_unit
sed -i "s|^BRAMBLEDOCK_STORE_OPTIONS=.*|BRAMBLEDOCK_STORE_OPTIONS=\"--tls-cert $work/cert.pem --tls-key $work/key.pem\"|" \
  /etc/default/brambledock-store
start_unit https
status=$(curl -s --cacert "$work/cert.pem" -o /dev/null -w '%{http_code}' --resolve "store.example.org:$port:127.0.0.1" \
  "https://store.example.org:$port/api/games.php")
[[ $status == 200 ]] || fail "the TLS unit answers $status"
echo "store-package: the unit with --tls-cert/--tls-key serves HTTPS and passes its readiness check"
