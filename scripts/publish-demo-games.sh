#!/usr/bin/env bash
# Gives two seeded games a small real package for linux-x86_64: the demo game
# (tools/demo-game, built beside the store's program) with the game's title and version, as a
# .tar.zst signed with the development games
# key that dev and test builds trust (made under build/games-dev-key when a dev or test build
# is first configured; its secret half never leaves the machine).
#
#   scripts/publish-demo-games.sh STORE_BINARY DATABASE [publish-game options, e.g. --releases DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
store=$1
db=$2
shift 2
key=${BRAMBLEDOCK_GAMES_KEY:-$root/build/games-dev-key/games.key}
if [[ ! -f $key ]]; then
  echo "publish-demo-games: no development games key at $key (configure a dev build first)" >&2
  exit 1
fi
demo_game=${BRAMBLEDOCK_DEMO_GAME:-$(dirname "$store")/demo-game}
if [[ ! -x $demo_game ]]; then
  echo "publish-demo-games: no demo game at $demo_game (build the target demo-game)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# id:slug:title of two games as the seed numbers them (server/catalog/seed_catalog.cpp: Forge Tactics
# comes second).
for game in "1:star-forge:Star Forge" "3:abysses:Abysses"; do
  IFS=: read -r id slug title <<<"$game"
  folder="$work/$id"
  mkdir -p "$folder/bin"
  install -m 755 --strip "$demo_game" "$folder/bin/$slug"
  printf '%s\n' "$title" >"$folder/title.txt"
  printf '1.0.0\n' >"$folder/version.txt"
  installed_size=$(find "$folder" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')
  archive="$work/$slug-1.0.0-linux-x86_64.tar.zst"
  tar -C "$folder" --zstd -cf "$archive" bin title.txt version.txt
  minisign -S -s "$key" -m "$archive" -x "$archive.minisig" \
    -t "game:$id version:1.0.0 launch:bin/$slug installed_size:$installed_size platform:linux-x86_64" >/dev/null
  "$store" publish-game --db "$db" --game "$id" --file "$archive" --signature "$archive.minisig" "$@"
done
