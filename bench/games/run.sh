#!/usr/bin/env bash
# Installing a game package the size and shape of a real one, from the request to an installed
# game, on the product's path: the package published with `publish-game` on a real
# brambledock-store, bought by an account, and downloaded from the short-lived address the
# library answers; and the same file served by nginx. Side by side, for a .tar.zst and a
# .tar.gz of the same content:
#   - ours (brambledock-games-bench: resumable download with the digest of the "ED" signature
#     taken as the bytes arrive, the signature checked, bounded unpacking with each file's digest)
#     and its peak memory above the process's floor (a run that does nothing);
#   - `curl -o` + `minisign -V` + `tar -x` of the same file run one after the other;
#   - the floor: `b2sum` and `tar -x` of the file from the page cache, no network at all.
# Then an update of that game to its next version (bench/games/make_update.py: a few percent of
# its bytes changed by scattered edits, replaced blocks, inserted data, new, removed and renamed
# files), along the patch made by `make-patch` and published with `publish-game --patch`: the
# bytes downloaded against the full package and against the floor (bench/games/patch_floor.py:
# each changed file's `zstd --patch-from --long=31 -3`, each new file's `zstd -3`), the time
# from the store's answer to the switched game against a full install of the new version, and
# the peak anonymous memory above idle (the update reads and writes the game's files through
# mappings, which the resident size counts).
# The package (bench/games/make_package.py): about 130 MiB of random data in a few large files,
# 140 MiB of compressible text and 3,000 small files, the same bytes on every run;
# BENCH_PACKAGE_SCALE=0.1 makes a tenth of it for a quick run. Medians over BENCH_RUNS runs
# (default 3). Needs the test build (make build-test), nginx, minisign, curl, zstd and b2sum.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/test/bin/brambledock-games-bench"
store_bin="$root/build/test/bin/brambledock-store"
scale=${BENCH_PACKAGE_SCALE:-1}
runs=${BENCH_RUNS:-3}
source "$root/bench/lib.sh"
source "$root/scripts/lib/store.sh"
bench_needs_built "$bench" "$store_bin"
bench_needs_tools minisign curl zstd b2sum nginx python3
bench_work
store_pid="" nginx_pid=""
bench_games_cleanup() {
  for pid in "$store_pid" "$nginx_pid"; do [[ -z $pid ]] || kill "$pid" 2>/dev/null || true; done
  bench_cleanup
}
trap bench_games_cleanup EXIT

echo "Preparing the package (scale $scale) in $work …"
installed=$(python3 "$root/bench/games/make_package.py" "$work/content" "$scale")
files=$(find "$work/content" -type f | wc -l)
mkdir -p "$work/files"
minisign -G -W -p "$work/games.pub" -s "$work/games.key" >/dev/null
formats=(tar.zst tar.gz)
declare -A game_of=([tar.zst]=1 [tar.gz]=2) size_of
for format in "${formats[@]}"; do
  package="$work/files/package.$format"
  if [[ $format == tar.zst ]]; then tar -C "$work/content" --zstd -cf "$package" bin assets text small; else tar -C "$work/content" -czf "$package" bin assets text small; fi
  minisign -S -s "$work/games.key" -m "$package" -x "$package.minisig" \
    -t "game:${game_of[$format]} version:1.0.0 launch:bin/game installed_size:$installed platform:linux-x86_64" >/dev/null
  size_of[$format]=$(stat -c %s "$package")
done

# The update: game 3 at 1.0.0 (the .tar.zst above, signed for it) and its next version 1.1.0.
update_game=3
cp "$work/files/package.tar.zst" "$work/files/update-1.0.0.tar.zst"
minisign -S -s "$work/games.key" -m "$work/files/update-1.0.0.tar.zst" -x "$work/files/update-1.0.0.tar.zst.minisig" \
  -t "game:$update_game version:1.0.0 launch:bin/game installed_size:$installed platform:linux-x86_64" >/dev/null
next_installed=$(python3 "$root/bench/games/make_update.py" "$work/content" "$work/content-next")
next_files=$(find "$work/content-next" -type f | wc -l)
next_package="$work/files/update-1.1.0.tar.zst"
tar -C "$work/content-next" --zstd -cf "$next_package" bin assets text small
minisign -S -s "$work/games.key" -m "$next_package" -x "$next_package.minisig" \
  -t "game:$update_game version:1.1.0 launch:bin/game installed_size:$next_installed platform:linux-x86_64" >/dev/null
next_size=$(stat -c %s "$next_package")
read -r floor_bytes floor_changed floor_new floor_renamed < <(python3 "$root/bench/games/patch_floor.py" "$work/content" "$work/content-next")
differing=$( (diff -rq "$work/content" "$work/content-next" || true) | wc -l)
patch="$work/files/update.patch"
"$store_bin" make-patch --from "$work/files/update-1.0.0.tar.zst" --to "$next_package" --out "$patch" >"$work/make-patch.out"
minisign -S -s "$work/games.key" -m "$patch" -x "$patch.minisig" -t "game:$update_game platform:linux-x86_64 \
from:1.0.0 version:1.1.0 launch:bin/game installed_size:$next_installed" >/dev/null
patch_size=$(stat -c %s "$patch")
rm -rf "$work/content" "$work/content-next"

# The store: seeded, one account that buys both games, each game with its package.
db="$work/store.db"
"$store_bin" seed --db "$db" >/dev/null
printf 'bench password\n' | "$store_bin" user add --db "$db" --email bench@example.org --username Bench >/dev/null
for format in "${formats[@]}"; do
  "$store_bin" publish-game --db "$db" --game "${game_of[$format]}" --file "$work/files/package.$format" \
    --signature "$work/files/package.$format.minisig" >/dev/null
done
for version in 1.0.0 1.1.0; do
  "$store_bin" publish-game --db "$db" --game "$update_game" --file "$work/files/update-$version.tar.zst" \
    --signature "$work/files/update-$version.tar.zst.minisig" >/dev/null
done
"$store_bin" publish-game --patch --db "$db" --file "$patch" --signature "$patch.minisig" >/dev/null
start_store store "$work" "$store_bin" --db "$db" --quiet || exit 1
curl -sf -c "$work/cookies" -o /dev/null -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.org","password":"bench password"}' "$store_url/api/auth.php?action=login"
curl -sf -b "$work/cookies" -o /dev/null -H 'Content-Type: application/json' \
  -d '{"game_ids":[1,2,3]}' "$store_url/api/library.php?action=buy"
declare -A store_url_of nginx_url_of
for format in "${formats[@]}"; do
  # The address lives 15 minutes: taken once, it serves every run of this bench.
  store_url_of[$format]=$(curl -sf -b "$work/cookies" "$store_url/api/library.php?action=package&id=${game_of[$format]}" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["url"])')
done

# The answer the library gives an installed 1.0.0: the package of 1.1.0 and the patch to it.
curl -sf -b "$work/cookies" -o "$work/answer.json" \
  "$store_url/api/library.php?action=package&id=$update_game&platform=linux-x86_64&from=1.0.0"
next_url=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["url"])' "$work/answer.json")
python3 -c 'import json, sys; sys.exit(len(json.load(open(sys.argv[1])).get("patches", [])) != 1)' "$work/answer.json" ||
  { echo "bench/games: the store offers no patch from 1.0.0: $(cat "$work/answer.json")" >&2; exit 1; }

# nginx serving the very same files.
nginx_port=18180
while (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; do nginx_port=$((nginx_port + 1)); done
mkdir -p "$work/nginx-temp"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/files;
    location / { default_type application/octet-stream; }
  }
}
CONF
chmod -R a+rX "$work" # nginx's workers drop to an unprivileged user when started as root
nginx -c "$work/nginx.conf" -p "$work" 2>"$work/nginx.err" &
nginx_pid=$!
for format in "${formats[@]}"; do
  nginx_url_of[$format]="http://127.0.0.1:$nginx_port/package.$format"
  for _ in $(seq 100); do curl -sf -o /dev/null -r 0-0 "${nginx_url_of[$format]}" && break; sleep 0.05; done
  for source in store nginx; do
    if [[ $source == store ]]; then url=${store_url_of[$format]}; else url=${nginx_url_of[$format]}; fi
    cmp -s <(curl -sf "$url") "$work/files/package.$format" ||
      { echo "bench/games: $source does not serve package.$format" >&2; exit 1; }
  done
  cat "$work/files/package.$format" >/dev/null # warm the page cache
done

# The update starts each run from 1.0.0 installed (hard links of one installation: the update
# never writes an installed file, it links, maps and replaces them).
reset_to=""
bench_reset() {
  rm -rf "$work/games" "$work/tool"
  mkdir -p "$work/tool/out"
  if [[ -n $reset_to ]]; then
    mkdir -p "$work/games/.partial"
    cp -al "$reset_to" "$work/games/$update_game"
  fi
}

declare -A seconds_of mib_of
# Measures a command (bench_runs) into seconds_of[key] and mib_of[key].
measure() { # key, command...
  local key=$1
  shift
  if ! bench_runs "$@"; then
    echo "bench/games: $key failed (exit $status): $(head -c 300 "$work/stderr")" >&2
  fi
  seconds_of[$key]=$seconds mib_of[$key]=$mib
}

echo "Measuring ($runs runs each, medians) …"
measure idle "$bench" idle
for format in "${formats[@]}"; do
  package="$work/files/package.$format"
  unpack=(--zstd)
  [[ $format == tar.gz ]] && unpack=(-z)
  for source in store nginx; do
    if [[ $source == store ]]; then url=${store_url_of[$format]}; else url=${nginx_url_of[$format]}; fi
    measure "ours $source $format" "$bench" install "$work/games" "${game_of[$format]}" 1.0.0 "$url" \
      "${size_of[$format]}" "$installed" "$package.minisig" "$work/games.pub"
    # The same three steps with the usual tools, one after the other (the shell's own time
    # counts: it is what running them in turn costs).
    measure "tools $source $format" sh -c '
      curl -sS -o "$1/package" "$2" &&
      minisign -V -q -p "$3" -m "$1/package" -x "$4" &&
      tar -C "$1/out" "$5" -xf "$1/package"' sh "$work/tool" "$url" "$work/games.pub" "$package.minisig" "${unpack[0]}"
  done
  measure "floor $format" sh -c 'b2sum "$1" >/dev/null && tar -C "$2/out" "$3" -xf "$1"' \
    sh "$package" "$work/tool" "${unpack[0]}"
done

# The update, and a full install of its version for comparison; peak anonymous memory (KiB)
# of each run, the first (unmeasured) one dropped.
"$bench" install "$work/pristine" "$update_game" 1.0.0 "http://127.0.0.1:$nginx_port/update-1.0.0.tar.zst" \
  "$(stat -c %s "$work/files/update-1.0.0.tar.zst")" "$installed" "$work/files/update-1.0.0.tar.zst.minisig" \
  "$work/games.pub" >/dev/null
anon_median() { # key
  tail -n +2 "$work/anon-$1" | median | awk '{ printf "%.1f", $1 / 1024 }'
}
declare -A anon_of
for key in idle update; do : >"$work/anon-$key"; done
BRAMBLEDOCK_BENCH_PEAK_ANON="$work/anon-idle" measure "idle anon" "$bench" idle
anon_of[idle]=$(anon_median idle)
reset_to="$work/pristine/$update_game"
BRAMBLEDOCK_BENCH_PEAK_ANON="$work/anon-update" measure update "$bench" update "$work/games" "$update_game" 1.0.0 \
  "$work/answer.json" "$work/games.pub"
anon_of[update]=$(anon_median update)
reset_to=""
measure "ours store next" "$bench" install "$work/games" "$update_game" 1.1.0 "$next_url" "$next_size" \
  "$next_installed" "$next_package.minisig" "$work/games.pub"

above() { awk -v a="${mib_of[$1]}" -v b="${mib_of[idle]}" 'BEGIN { printf "%.1f", a - b }'; }
cell() { # key: "seconds s" and, for ours, the memory above idle
  local text
  text=$(s3 "${seconds_of[$1]}")" s"
  [[ $1 != ours* ]] || text+=" $(above "$1") MiB"
  printf "%-22s" "$text"
}
printf "\ninstall a package of %s files, %s bytes installed (%s: %s bytes, %s: %s bytes)\n" \
  "$files" "$installed" "${formats[0]}" "${size_of[${formats[0]}]}" "${formats[1]}" "${size_of[${formats[1]}]}"
printf "%-50s %-22s %-22s\n" "$runs runs each, medians; ours: time, peak memory above idle" "${formats[@]}"
row() { # label, key pattern with FORMAT in it
  printf "%-50s " "$1"
  for format in "${formats[@]}"; do cell "${2//FORMAT/$format}"; done
  echo
}
row "ours, from the store (publish-game, bought)" "ours store FORMAT"
row "curl -o + minisign -V + tar -x, from the store" "tools store FORMAT"
row "ours, from nginx" "ours nginx FORMAT"
row "curl -o + minisign -V + tar -x, from nginx" "tools nginx FORMAT"
row "floor: b2sum + tar -x from the page cache" "floor FORMAT"
printf "%-50s %s MiB\n" "brambledock-games-bench idle (peak memory)" "${mib_of[idle]}"

update_memory=$(awk -v a="${anon_of[update]}" -v b="${anon_of[idle]}" 'BEGIN { printf "%.1f", a - b }')
printf "\nupdate 1.0.0 -> 1.1.0 along a patch from the store: %s files in 1.1.0 (%s bytes), %s entries differ\n" \
  "$next_files" "$next_installed" "$differing"
printf "  make-patch: %s\n" "$(cat "$work/make-patch.out")"
printf "  floor: %s changed files patched, %s new files compressed, %s renamed\n" "$floor_changed" "$floor_new" "$floor_renamed"
printf "%-50s %-22s %-22s %-22s\n" "" "bytes downloaded" "time" "peak anonymous memory"
printf "%-50s %-22s %-22s %-22s\n" "ours: the patch, from the store" "$patch_size" "$(s3 "${seconds_of[update]}") s" \
  "$update_memory MiB above idle"
printf "%-50s %-22s %-22s\n" "ours: the full package of 1.1.0, from the store" "$next_size" "$(s3 "${seconds_of[ours store next]}") s"
printf "%-50s %-22s\n" "floor: zstd --patch-from --long=31 -3, zstd -3" "$floor_bytes"
printf "%-50s %s MiB\n" "brambledock-games-bench idle (peak anonymous memory)" "${anon_of[idle]}"
versus_floor=$(ratio "$patch_size" "$floor_bytes")
summary "update ($next_files files, patch) bytes against the floor" "$patch_size B" \
  "zstd --patch-from $floor_bytes B" "${versus_floor}×" "≤ 1.1×" "$(at_most "$versus_floor" 1.1)"
versus_package=$(ratio "$patch_size" "$next_size")
summary "update ($next_files files, patch) bytes against the full package" "$patch_size B" \
  "package $next_size B" "${versus_package}×" "< 1×" "$(at_most "$versus_package" 0.99)"
versus_install=$(ratio "${seconds_of[update]}" "${seconds_of[ours store next]}")
met=$([[ $(at_most "$versus_install" 0.5) == yes && $(at_most "$update_memory" 64) == yes ]] && echo yes || echo no)
summary "update ($next_files files, patch) from the store: time / anonymous memory above idle" \
  "$(s3 "${seconds_of[update]}") s / $update_memory MiB" "full install of 1.1.0 $(s3 "${seconds_of[ours store next]}") s" \
  "${versus_install}×" "≤ 0.5× / ≤ 64 MiB" "$met"

for format in "${formats[@]}"; do
  for source in nginx store; do
    ours=${seconds_of[ours $source $format]}
    tools=${seconds_of[tools $source $format]}
    memory=$(above "ours $source $format")
    versus_tools=$(ratio "$ours" "$tools")
    met=$([[ $(at_most "$versus_tools" 0.9) == yes && $(at_most "$memory" 32) == yes ]] && echo yes || echo no)
    summary "install $format ($files files) from $source: time / memory above idle" \
      "$(s3 "$ours") s / ${memory} MiB" "curl + minisign -V + tar -x $(s3 "$tools") s" \
      "${versus_tools}×" "≤ 0.9× / ≤ 32 MiB" "$met"
    floor=${seconds_of[floor $format]}
    versus_floor=$(ratio "$ours" "$floor")
    summary "install $format ($files files) from $source against the floor" "$(s3 "$ours") s" \
      "b2sum + tar -x $(s3 "$floor") s" "${versus_floor}×" "≤ 1.15×" "$(at_most "$versus_floor" 1.15)"
  done
done
