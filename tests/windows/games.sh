#!/usr/bin/env bash
# A game bought, installed, played, repaired and uninstalled through the real brambledock.exe
# under Wine on the stand-in WebView2 runtime (tests/windows/fake_webview2), whose page makes
# the library's calls over the ipc scheme as the interface does: plugin:games|install with the
# store's offer and a progress channel, status, launch, verify (a file changed on disk, then
# repaired with the offer) and uninstall. The game is journey_game.exe, packaged as tar.gz and
# signed with the games key the build trusts (build/games-dev-key), published on the
# reference store (the Linux build's) for windows-x86_64 and bought by the journey's account.
#
#   tests/windows/games.sh [BUILD_DIR [STORE_PROGRAM]]
# BUILD_DIR: the windows preset's build folder; STORE_PROGRAM: the Linux brambledock-store
# (build/test/bin/brambledock-store by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
journey=windows-games
source "$root/scripts/lib/store.sh"
source "$root/tests/windows/lib.sh"
journey_arguments "$@"
games_key="$root/build/games-dev-key/games.key"
export WINEPREFIX="$work/prefix"
quiet_wine

for file in "$build/bin/brambledock.exe" "$build/bin/fake_webview2/WebView2Loader.dll" "$build/bin/journey_game.exe" \
  "$games_key"; do
  [[ -f $file ]] || fail "$file is missing: make build-windows"
done
[[ -x $store_program ]] || fail "$store_program is missing: cmake --build --preset test --target brambledock-store"
command -v minisign >/dev/null || fail "minisign is missing (scripts/install-deps.sh)"

rm -rf "$work"
mkdir -p "$work/app"
cp "$build/bin/brambledock.exe" "$build/bin/fake_webview2/WebView2Loader.dll" "$work/app/"
program_pid=""
store_pid=""
passed_all=""
cleanup() {
  [[ -n $store_pid ]] && kill "$store_pid" 2>/dev/null || true
  end_journey
}
trap cleanup EXIT
start_private_display 1024x768x24 || fail "no private display"
began=$(date +%s)

# --- The package: the game and a data file, signed for game 1 as the store's publisher does.
game_id=1
mkdir -p "$work/content/bin" "$work/content/data"
cp "$build/bin/journey_game.exe" "$work/content/bin/game.exe"
head -c 300000 /dev/urandom >"$work/content/data/level.dat"
installed=$(find "$work/content" -type f -printf '%s\n' | awk '{ t += $1 } END { print t }')
package="$work/journey-game-1.0.0.tar.gz"
tar -C "$work/content" -czf "$package" bin data
minisign -S -s "$games_key" -m "$package" -x "$package.minisig" \
  -t "game:$game_id version:1.0.0 launch:bin/game.exe installed_size:$installed platform:windows-x86_64" >/dev/null

# --- The store: seeded, the package published for Windows, the game bought by the account.
store_dir="$work/store"
mkdir -p "$store_dir"
"$store_program" seed --db "$store_dir/store.db" >/dev/null
"$store_program" publish-game --db "$store_dir/store.db" --game "$game_id" --platform windows-x86_64 \
  --file "$package" --signature "$package.minisig" >/dev/null
printf '%s\n' 'nadia password' |
  "$store_program" user add --db "$store_dir/store.db" --email nadia@example.org --username Nadia >/dev/null
start_store store "$store_dir" "$store_program" --db "$store_dir/store.db" || fail "the store did not start"
cookie=$(curl -sf -D - -o /dev/null -H 'Content-Type: text/plain' \
  --data '{"email":"nadia@example.org","password":"nadia password"}' "$store_url/api/auth.php?action=login" |
  sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p')
[[ -n $cookie ]] || fail "no session from the store"
curl -sf -o /dev/null -H "Cookie: $cookie" -H 'Content-Type: application/json' \
  --data "{\"game_ids\":[$game_id]}" "$store_url/api/library.php?action=buy" || fail "the purchase was refused"
# The offer, as the interface asks for it on Windows.
offer=$(curl -sf -H "Cookie: $cookie" "$store_url/api/library.php?action=package&id=$game_id&platform=windows-x86_64") ||
  fail "no offer for windows-x86_64"
jq -e '.url and .signature and .size' <<<"$offer" >/dev/null || fail "the offer lacks its fields: $offer"
say "package published and bought after $(($(date +%s) - began)) s"

"$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || fail "no Wine prefix could be made"
wineserver -w
say "Wine prefix made after $(($(date +%s) - began)) s"

user=""
for dir in "$WINEPREFIX"/drive_c/users/*; do
  [[ $(basename "$dir") == Public ]] || user=$(basename "$dir")
done
[[ -n $user ]] || fail "no user folder in the Wine prefix"
game_folder="$WINEPREFIX/drive_c/users/$user/AppData/Local/com.ashgrove.tidelark/games/$game_id"
mark="$work/played.txt"

# start_with_store NAME: the program with the steps in $work/NAME.page, the store and the game's mark.
start_with_store() {
  start_program "$1" BRAMBLEDOCK_STORE_URL="$store_url" BRAMBLEDOCK_JOURNEY_GAME_MARK="$(windows_path "$mark")"
}
# answer NAME LABEL: the body of the page's fetch LABEL.
answer() { grep -E "^answer${tab}$2${tab}" "$work/$1.trace" | head -1 | cut -f5-; }
expect_answer() { # NAME LABEL JQ-TEST
  local body
  body=$(answer "$1" "$2")
  jq -e "$3" <<<"$body" >/dev/null 2>&1 || fail "$1: $2 answered: ${body:-nothing}"
}

ipc_headers="Content-Type: application/json|Bramble-Callback: 1|Bramble-Error: 2|Origin: http://bramble.localhost|Bramble-Invoke-Key: \${key}"
# call LABEL COMMAND JSON: one page step that calls plugin:games|COMMAND.
call() { printf 'fetch\t%s\tPOST\thttp://ipc.localhost/plugin%%3Agames%%7C%s\t%s\t%s\n' "$1" "$2" "$ipc_headers" "$3"; }
with_offer=$(jq -cn --argjson id "$game_id" --argjson offer "$offer" '{id: $id, offer: $offer, onProgress: "__CHANNEL__:5"}')

passed=0

# --- install and play
started=$(date +%s)
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  printf 'timeout\t120000\n'
  call install install "$with_offer"
  call status status '{}'
  call launch launch "{\"id\":$game_id}"
  printf 'sleep\t3000\n'
  printf 'close\n'
} >"$work/play.page"
start_with_store play
wait_for_line play '^steps-done' 120
wait_for_exit play
[[ $code -eq 0 ]] || fail "play: exit code $code: $(cat "$work/play.err")"
clean_record play
expect_answer play install '.status == "installed"'
# The download's progress reached the page over the channel, in order, up to the whole
# package, then the channel's end.
progress=$(grep -P '^ExecuteScript\t.*runCallback\(5, ' "$work/play.trace" |
  sed -n 's/.*"done":\([0-9]*\),"total":\([0-9]*\).*index: \([0-9]*\)}.*/\3 \1 \2/p; s/.*{end: true, index: \([0-9]*\)}.*/\1 end/p')
[[ -n $progress ]] || fail "play: no progress reached the page"
expected=0
while read -r index _; do
  [[ $index == "$expected" ]] || fail "play: progress message $index came as number $expected"
  expected=$((expected + 1))
done <<<"$progress"
size=$(stat -c %s "$package")
[[ $(tail -2 <<<"$progress" | cut -d' ' -f2- | tr '\n' ' ') == "$size $size end " ]] ||
  fail "play: progress did not end at the package's $size bytes, then the channel's end: $progress"
expect_answer play status "[.. | objects | select(.id? == $game_id)] | length > 0"
cmp -s "$game_folder/data/level.dat" "$work/content/data/level.dat" || fail "play: data/level.dat not installed as packaged"
cmp -s "$game_folder/bin/game.exe" "$work/content/bin/game.exe" || fail "play: bin/game.exe not installed as packaged"
for _ in $(seq 40); do [[ -s $mark ]] && break; sleep 0.25; done
[[ -s $mark ]] || fail "play: the game did not run"
IFS=$tab read -r word folder arguments <"$mark"
[[ $word == played ]] || fail "play: the game wrote: $(cat "$mark")"
[[ ${folder,,} == "c:\\users\\${user,,}\\appdata\\local\\com.ashgrove.tidelark\\games\\$game_id" ]] ||
  fail "play: the game ran in $folder"
[[ -z ${arguments//$'\r'/} ]] || fail "play: the game was given arguments: $arguments"
say "play: downloaded with $((expected - 1)) progress messages, installed ($(du -sb "$game_folder" | cut -f1) bytes), listed, played in its own folder ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

# --- repair: a file changed on disk is found and put back from the package.
started=$(date +%s)
printf 'changed' | dd of="$game_folder/data/level.dat" bs=1 seek=1000 conv=notrunc status=none
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  printf 'timeout\t120000\n'
  call check verify "{\"id\":$game_id}"
  call repair verify "$with_offer"
  printf 'close\n'
} >"$work/repair.page"
start_with_store repair
wait_for_line repair '^steps-done' 120
wait_for_exit repair
[[ $code -eq 0 ]] || fail "repair: exit code $code: $(cat "$work/repair.err")"
clean_record repair
expect_answer repair check '.status == "damaged" and (.files | index("data/level.dat"))'
expect_answer repair repair '.status == "repaired" and (.files | index("data/level.dat"))'
cmp -s "$game_folder/data/level.dat" "$work/content/data/level.dat" || fail "repair: data/level.dat was not put back"
say "repair: the changed file found and put back ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

# --- update: 1.1.0 published with a patch from 1.0.0; games|update takes the patch, the
# game's folder then holds 1.1.0 exactly, and the save the game wrote in it is kept.
started=$(date +%s)
cp -a "$work/content" "$work/content-1.1.0"
printf 'level 2 edited' | dd of="$work/content-1.1.0/data/level.dat" bs=1 seek=120000 conv=notrunc status=none
head -c 2000 /dev/urandom >>"$work/content-1.1.0/data/level.dat"
printf 'A file new in 1.1.0.\n' >"$work/content-1.1.0/data/news.txt"
installed_2=$(find "$work/content-1.1.0" -type f -printf '%s\n' | awk '{ t += $1 } END { print t }')
package_2="$work/journey-game-1.1.0.tar.gz"
tar -C "$work/content-1.1.0" -czf "$package_2" bin data
minisign -S -s "$games_key" -m "$package_2" -x "$package_2.minisig" \
  -t "game:$game_id version:1.1.0 launch:bin/game.exe installed_size:$installed_2 platform:windows-x86_64" >/dev/null
"$store_program" publish-game --db "$store_dir/store.db" --game "$game_id" --platform windows-x86_64 \
  --file "$package_2" --signature "$package_2.minisig" >/dev/null
patch="$work/journey-game-1.0.0-1.1.0.patch"
"$store_program" make-patch --from "$package" --to "$package_2" --out "$patch" >/dev/null
minisign -S -s "$games_key" -m "$patch" -x "$patch.minisig" -t "game:$game_id platform:windows-x86_64 from:1.0.0 \
version:1.1.0 launch:bin/game.exe installed_size:$installed_2" >/dev/null
"$store_program" publish-game --patch --db "$store_dir/store.db" --file "$patch" --signature "$patch.minisig" >/dev/null
update_offer=$(curl -sf -H "Cookie: $cookie" \
  "$store_url/api/library.php?action=package&id=$game_id&platform=windows-x86_64&from=1.0.0") ||
  fail "update: no offer from 1.0.0"
jq -e '.version == "1.1.0" and (.patches | length) == 1' <<<"$update_offer" >/dev/null ||
  fail "update: the offer has no patch from 1.0.0: $update_offer"
mkdir -p "$game_folder/saves"
printf 'slot 1: written by 1.0.0\n' >"$game_folder/saves/slot1.sav"
log_before=$(wc -l <"$store_dir/store.log")
with_update=$(jq -cn --argjson id "$game_id" --argjson offer "$update_offer" '{id: $id, offer: $offer, onProgress: "__CHANNEL__:6"}')
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  printf 'timeout\t120000\n'
  call update update "$with_update"
  call status status '{}'
  call check verify "{\"id\":$game_id}"
  printf 'close\n'
} >"$work/update.page"
start_with_store update
wait_for_line update '^steps-done' 120
wait_for_exit update
[[ $code -eq 0 ]] || fail "update: exit code $code: $(cat "$work/update.err")"
clean_record update
expect_answer update update '.status == "updated" and .route == "patches" and .version == "1.1.0"'
expect_answer update status "[.. | objects | select(.id? == $game_id and .version? == \"1.1.0\")] | length > 0"
expect_answer update check '.status == "intact"'
diff -r -x saves -x .brambledock-game.json "$work/content-1.1.0" "$game_folder" >/dev/null ||
  fail "update: the game's folder is not 1.1.0: $(diff -rq -x saves -x .brambledock-game.json "$work/content-1.1.0" "$game_folder" | head -5)"
[[ $(cat "$game_folder/saves/slot1.sav") == "slot 1: written by 1.0.0" ]] || fail "update: the save was not kept"
# Its progress reached the page as an install's does, ending at the patch's size.
patch_size=$(stat -c %s "$patch")
update_progress=$(grep -P '^ExecuteScript\t.*runCallback\(6, ' "$work/update.trace" |
  sed -n 's/.*"done":\([0-9]*\),"total":\([0-9]*\).*/\1 \2/p')
[[ $(tail -1 <<<"$update_progress") == "$patch_size $patch_size" ]] ||
  fail "update: progress did not end at the patch's $patch_size bytes: ${update_progress:-none}"
# The patch came down, not the package; nothing of the update is left beside the game.
tail -n +$((log_before + 1)) "$store_dir/store.log" | grep -q 'GET /game-patches/' ||
  fail "update: the store's log shows no patch downloaded"
! tail -n +$((log_before + 1)) "$store_dir/store.log" | grep -q 'GET /games/' ||
  fail "update: the store's log shows the package downloaded"
leftovers=$(find "$game_folder/.." "$game_folder/../.partial" -maxdepth 1 -name "$game_id.*" 2>/dev/null)
[[ -z $leftovers ]] || fail "update: left beside the game: $leftovers"
say "update: $patch_size-byte patch instead of the $(stat -c %s "$package_2")-byte package, 1.1.0 in place, the save kept ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

# --- uninstall: the game and its folder gone, the library empty.
started=$(date +%s)
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  call uninstall uninstall "{\"id\":$game_id}"
  call status status '{}'
  printf 'close\n'
} >"$work/uninstall.page"
start_with_store uninstall
wait_for_line uninstall '^steps-done' 120
wait_for_exit uninstall
[[ $code -eq 0 ]] || fail "uninstall: exit code $code: $(cat "$work/uninstall.err")"
clean_record uninstall
expect_answer uninstall uninstall '. == null'
expect_answer uninstall status "[.. | objects | select(.id? == $game_id)] | length == 0"
[[ ! -e $game_folder ]] || fail "uninstall: the game's folder is still there: $(ls -R "$game_folder" | head)"
say "uninstall: the game's folder gone, nothing listed ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

passed_all=1
echo "$passed passed, 0 failed"
