#!/usr/bin/env bash
# A release build is configured only with its store's address and both keys: configures
# throwaway release trees (configuring alone, a second or so each) and checks which are
# refused and that the refusal names each missing setting.
#   tests/packaging/release-settings.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
key=$(base64 -w0 "$root/keys/release.pub")
url=BRAMBLEDOCK_STORE_URL update=BRAMBLEDOCK_UPDATE_PUBKEY games=BRAMBLEDOCK_GAMES_PUBKEY
failures=0

# check NAME "EXPECTED NAMED SETTINGS" [-D options]: "" expects the configure to succeed.
check() {
  local name=$1 expected=$2
  shift 2
  local log="$work/$name.log" status=0
  # The settings may be in the caller's environment for `make package`: never here.
  (cd "$root" && env -u "$url" -u "$update" -u "$games" \
    cmake --preset release -B "$work/$name" "$@") >"$log" 2>&1 || status=$?
  if [[ -z $expected ]]; then
    ((status == 0)) && return
    echo "release-settings: $name: refused:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
    return
  fi
  if ((status == 0)) || ! grep -q "A release build needs its store's settings" "$log"; then
    echo "release-settings: $name: not refused with its message (status $status)" >&2
    failures=$((failures + 1))
    return
  fi
  for setting in $url $update $games; do
    local named=0 wanted=0
    grep -q "^ *$setting " "$log" && named=1
    [[ " $expected " == *" $setting "* ]] && wanted=1
    if ((named != wanted)); then
      echo "release-settings: $name: $setting $( ((wanted)) && echo "not named" || echo "named, but it was given")" >&2
      failures=$((failures + 1))
    fi
  done
}

check nothing "$url $update $games"
check placeholder-store "$url" -D$url=https://store.brambledock.example -D$update="$key" -D$games="$key"
check loopback-store "$url" -D$url=https://127.0.0.1:8787 -D$update="$key" -D$games="$key"
check plain-http-store "$url" -D$url=http://store.example.org -D$update="$key" -D$games="$key"
check no-games-key "$games" -D$url=https://store.example.org -D$update="$key"
check key-not-base64 "$update" -D$url=https://store.example.org -D$update="untrusted comment" -D$games="$key"
check everything "" -D$url=https://store.example.org:8443 -D$update="$key" -D$games="$key"

((failures == 0)) || exit 1
echo "release-settings: a release build is refused without its store's address and keys, naming each"
