#!/usr/bin/env bash
# The Windows self-update under Wine, through the real brambledock.exe on the stand-in
# WebView2 runtime (tests/windows/fake_webview2), whose page makes the interface's calls over
# the ipc scheme: plugin:app|version, plugin:updater|check, then
# plugin:updater|download_and_install with a progress channel. The program is built for this
# run trusting a key made for it, as 0.1.1 (for each installer kind) and as 0.2.0; each start
# is read from the stand-in's record (the arguments it was given, the version it reports).
#
#   NSIS  0.1.1 installed in a fresh Wine prefix by its setup.exe; the reference store offers
#         0.2.0 as setup.exe for windows-x86_64-nsis (and as an MSI for windows-x86_64, which
#         must not be taken); the installed program, started with awkward arguments, gets
#         the download's progress in order, starts the installer with /P /UPDATE /R /ARGS and
#         those arguments and ends with code 0; the installed file's version block then reads
#         0.2.0 and the installer started it again with the same arguments; it reports 0.2.0.
#   tamper 0.1.1 installed by its MSI in another fresh prefix; the store offers a 0.2.0 MSI
#         whose bytes were changed after signing: refused with the verification failure,
#         nothing started, no installer left behind, 0.1.1 still installed.
#   MSI   the same prefix; the store now offers the genuine 0.2.0 MSI for windows-x86_64:
#         msiexec /i … /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="…", then
#         0.2.0 installed and started again with the same arguments, reporting 0.2.0.
#
# The command line the shell gave the installer is read from Wine's process trace.
#   tests/windows/update.sh [BUILD_DIR [STORE_PROGRAM]]
# BUILD_DIR: the windows preset's build folder (its stand-in runtime and file_version.exe);
# STORE_PROGRAM: the Linux brambledock-store (build/test/bin/brambledock-store by default).
# The program's release builds go through build/windows-journey.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
journey=windows-update
source "$root/scripts/lib/store.sh"
source "$root/tests/windows/lib.sh"
journey_arguments "$@"
wine_run="$root/scripts/wine-run.sh"
quiet_wine

# The arguments the program is started with: a blank, a leading "/" (quoted for NSIS only)
# and an option with a value that holds a blank.
program_args=(--journey "two words" /tmp "--x=a b")
nsis_parameters='/P /UPDATE /R /ARGS --journey "two words" "/tmp" "--x=a b"'
msi_parameters='/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--journey ""two words"" /tmp --x=""a b"""'

releases_build="$root/build/windows-journey"
for file in "$build/bin/fake_webview2/WebView2Loader.dll" "$build/bin/file_version.exe"; do
  [[ -f $file ]] || fail "$file is missing: make build-windows"
done
[[ -x $store_program ]] || fail "$store_program is missing: cmake --build --preset test --target brambledock-store"
command -v minisign >/dev/null || fail "minisign is missing (scripts/install-deps.sh)"

rm -rf "$work"
mkdir -p "$work"
began=$(date +%s)

store_pids=()
prefixes=()
passed_all=""
# The prefixes (some 700 MB each) are kept only when something failed, to look into.
cleanup() {
  local prefix pid
  for prefix in "${prefixes[@]+"${prefixes[@]}"}"; do
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    [[ -n $passed_all ]] && rm -rf "$prefix"
  done
  for pid in "${store_pids[@]+"${store_pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  stop_private_display
}
trap cleanup EXIT

# A display of our own for msiexec's progress window.
start_private_display 1024x768x24 || fail "no private display"

# --- Releases: a key made for this run; the program built as 0.1.1 for each installer kind
# (the kind says which release it asks for and how it installs it) and as 0.2.0; their
# installers, with the stand-in runtime beside the program; 0.2.0 signed.
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
pubkey=$(base64 -w0 "$work/release.pub")
# build_program VERSION KIND: brambledock.exe as released, in $work/payload-VERSION-KIND/bin.
build_program() {
  local payload="$work/payload-$1-$2"
  cmake --preset windows -B "$releases_build" -DCMAKE_UNITY_BUILD=ON -DBRAMBLEDOCK_VERSION="$1" -DBRAMBLEDOCK_UPDATE_PUBKEY="$pubkey" \
    -DBRAMBLEDOCK_INSTALLER_KIND="$2" -DBRAMBLEDOCK_BUILD_TESTS=OFF >>"$work/programs.log" 2>&1 &&
    nice -n 10 cmake --build "$releases_build" --target brambledock -j "${JOBS:-4}" >>"$work/programs.log" 2>&1 ||
    fail "building $1 for $2: $(tail -20 "$work/programs.log")"
  mkdir -p "$payload/bin"
  cp "$releases_build/bin/brambledock.exe" "$build/bin/fake_webview2/WebView2Loader.dll" "$payload/bin/"
}
# installers VERSION KIND: both installers of that build, in $work/installers-VERSION-KIND.
installers() {
  "$root/packaging/windows/build-installers.sh" "$work/payload-$1-$2" "$work/installers-$1-$2" "$1" \
    >/dev/null 2>>"$work/installers.log" || fail "the $1 installers: $(cat "$work/installers.log")"
}
for program in "0.1.1 nsis" "0.1.1 msi" "0.2.0 nsis"; do
  build_program $program
  installers $program
done
say "programs built after $(($(date +%s) - began)) s"
setup_011="$work/installers-0.1.1-nsis/BrambleDock-0.1.1-setup.exe"
msi_011="$work/installers-0.1.1-msi/BrambleDock-0.1.1.msi"
setup_020="$work/installers-0.2.0-nsis/BrambleDock-0.2.0-setup.exe"
msi_020="$work/installers-0.2.0-nsis/BrambleDock-0.2.0.msi"
for file in "$setup_020" "$msi_020"; do
  minisign -S -s "$work/release.key" -m "$file" -x "$file.minisig" -t "version:0.2.0" >/dev/null
done
# The genuine signature over other bytes: one byte in the middle changed after signing.
mkdir -p "$work/tampered"
tampered_msi="$work/tampered/BrambleDock-0.2.0.msi"
cp "$msi_020" "$tampered_msi"
middle=$(($(stat -c %s "$tampered_msi") / 2))
byte=$(od -An -tu1 -j "$middle" -N1 "$tampered_msi" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 255)))" | dd of="$tampered_msi" bs=1 seek="$middle" conv=notrunc status=none
cmp -s "$msi_020" "$tampered_msi" && fail "the tampered copy is unchanged"
say "installers built and 0.2.0 signed after $(($(date +%s) - began)) s"

# --- The reference store: its own database per scenario, on a free loopback port.
store_url=""
store_db=""
store_log=""
scenario_store() {
  local dir="$work/store-$1"
  mkdir -p "$dir"
  store_db="$dir/store.db"
  store_log="$dir/store.log"
  "$store_program" seed --db "$store_db" >/dev/null
  start_store store "$dir" "$store_program" --db "$store_db" || fail "the store did not start"
  store_pids+=("$store_pid")
}
# publish FILE SIGNATURE PLATFORM: 0.2.0 of FILE for PLATFORM.
publish() {
  "$store_program" publish --db "$store_db" --version 0.2.0 --notes "Corrections" \
    --file "$1" --signature "$2" --platform "$3" >/dev/null
}

# --- Wine prefixes: a fresh one per installer, copied from one made for this run (making
# one takes most of the journey's time).
template="$work/prefix-template"
prefixes+=("$template")
WINEPREFIX="$template" "$wine_run" cmd /c exit 0 >/dev/null 2>&1 || fail "no Wine prefix could be made"
WINEPREFIX="$template" wineserver -w
say "Wine prefix made after $(($(date +%s) - began)) s"

prefix=""
new_prefix() {
  prefix="$work/prefix-$1"
  cp -a "$template" "$prefix"
  prefixes+=("$prefix")
}
in_prefix() {
  local prefix=$1
  shift
  WINEPREFIX="$prefix" "$wine_run" "$@"
}
user_name() {
  local dir
  for dir in "$1"/drive_c/users/*; do
    [[ $(basename "$dir") == Public ]] || {
      basename "$dir"
      return
    }
  done
}
installed_program() { echo "C:\\users\\$(user_name "$1")\\AppData\\Local\\BrambleDock\\brambledock.exe"; }
# The stand-in's record of every start in the prefix: the installed program and the one its
# installer starts again write to it, each start beginning with a "start" line.
record_file() { echo "$1.record"; }
# Every start of the record as "VERSION<tab>ARG...", the version the program reported.
starts_of() {
  awk -F '\t' '
    $1 == "start" { if (line != "") print version line; line = ""; for (i = 2; i <= NF; i++) line = line "\t" $i; version = "?"; started = 1 }
    $1 == "answer" && $2 == "version" { version = $5; gsub(/"/, "", version) }
    END { if (started) print version line }' "$(record_file "$1")"
}
# start_line VERSION ARG...: a start as starts_of writes it.
start_line() {
  printf '%s' "$1"
  shift
  printf '\t%s' "$@"
}
started_as_given() { start_line "$1" "${program_args[@]}"; }
# The installed program's version block as Windows reads it.
installed_version() {
  in_prefix "$1" "$build/bin/file_version.exe" "$(installed_program "$1")" | tr -d '\r'
}
expect_version() {
  local read
  read=$(installed_version "$1") || fail "no version block in the installed program"
  [[ $read == "$(printf 'FileVersion %s\nProductVersion %s\nFixed %s.0' "$2" "$2" "$2")" ]] ||
    fail "the installed program's version block reads: $read (expected $2)"
}
# Waits for every program of the prefix (installers, the program they start) to end.
settle() {
  WINEPREFIX="$1" timeout 180 wineserver -w || fail "programs of the Wine prefix still run after 180 s"
}

# The page of every start: its version, then the interface's update calls. A program with
# nothing on offer (0.2.0) gets no rid, so its download_and_install is refused, and it is
# closed like every other.
ipc_headers="Content-Type: application/json|Bramble-Callback: 1|Bramble-Error: 2|Origin: http://bramble.localhost|Bramble-Invoke-Key: \${key}"
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  printf 'fetch\tversion\tPOST\thttp://ipc.localhost/plugin%%3Aapp%%7Cversion\t%s\t{}\n' "$ipc_headers"
  printf 'fetch\tcheck\tPOST\thttp://ipc.localhost/plugin%%3Aupdater%%7Ccheck\t%s\t{}\n' "$ipc_headers"
  printf 'capture-answer\trid\tcheck\t"rid":([0-9]+)\n'
  printf 'timeout\t120000\n'
  printf 'fetch\tinstall\tPOST\thttp://ipc.localhost/plugin%%3Aupdater%%7Cdownload_and_install\t%s\t{"rid":${rid},"onEvent":"__CHANNEL__:5"}\n' "$ipc_headers"
  printf 'close\n'
} >"$work/update.page"

# run_installed PREFIX NAME: the installed program on the stand-in runtime with the store,
# updating itself; its exit code in `code`, its error output (with Wine's process trace,
# which its installer and the program started again write to as well) in $work/NAME.err.
code=0
run_installed() {
  code=0
  BRAMBLEDOCK_STORE_URL="$store_url" WINEDEBUG=-all,trace+process \
    BRAMBLEDOCK_FAKE_WEBVIEW2_TRACE="$(windows_path "$(record_file "$1")")" \
    BRAMBLEDOCK_FAKE_WEBVIEW2_PAGE="$(windows_path "$work/update.page")" \
    in_prefix "$1" "$(installed_program "$1")" "${program_args[@]}" >/dev/null 2>"$work/$2.err" || code=$?
}
# The fields after the label of the last answer to LABEL in PREFIX's record.
answer_of() { grep -P "^answer\t$2\t" "$(record_file "$1")" | tail -1 | cut -f3-; }
# The command line of the first process started whose command line contains TEXT, from
# Wine's trace (which writes it as L"…" with backslashes and double quotes escaped).
command_line_with() {
  grep -F 'trace:process:CreateProcessInternalW' "$1" | grep -F -- "$2" | head -1 |
    sed -n 's/.* cmdline L"\(.*\)"$/\1/p' | perl -pe 's/\\(.)/$1/g'
}
# wait_for_start PREFIX LINE: waits until a start recorded as LINE (start_line) is there.
wait_for_start() {
  for _ in $(seq 240); do
    starts_of "$1" 2>/dev/null | grep -qxF -- "$2" && return 0
    sleep 0.5
  done
  fail "no start '$2' within 120 s; starts: $(starts_of "$1" 2>/dev/null)"
}
# expect_starts PREFIX LINE...: every start recorded, in order.
expect_starts() {
  local prefix=$1 expected="" line
  shift
  for line in "$@"; do expected+="$line"$'\n'; done
  [[ "$(starts_of "$prefix")"$'\n' == "$expected" ]] || fail "starts recorded: $(starts_of "$prefix"), expected: $expected"
}
# The download's progress reached the page in order: Started, Progress…, Finished, indexed
# from 0 with no gap.
expect_progress() {
  local messages
  # Only the start that downloaded last: an earlier refused download had progress of its own.
  messages=$(awk '/^start\t/ { n++ } { seg[n] = seg[n] $0 "\n" } /runCallback\(5, / { last = n } END { printf "%s", seg[last] }' \
    "$(record_file "$1")" | grep -P '^ExecuteScript\t.*runCallback\(5, ' | sed -n 's/.*"event":"\([A-Za-z]*\)".*index: \([0-9]*\)}.*/\2 \1/p')
  [[ -n $messages ]] || fail "$2: no progress message reached the page"
  local expected=0 index event first="" last=""
  while read -r index event; do
    [[ $index == "$expected" ]] || fail "$2: progress message $index came as number $expected"
    expected=$((expected + 1))
    [[ -z $first ]] && first=$event
    last=$event
  done <<<"$messages"
  [[ $first == Started && $last == Finished ]] || fail "$2: progress went from $first to $last"
  progress_count=$expected
}
updater_dir='[A-Z]:\\.*\\BrambleDock-0\.2\.0-updater-[A-Za-z0-9]{6}\\BrambleDock-0\.2\.0-installer'

passed=0

# --- NSIS
started=$(date +%s)
new_prefix nsis
in_prefix "$prefix" "$setup_011" /S >/dev/null 2>&1 || fail "setup 0.1.1 /S failed"
settle "$prefix"
expect_version "$prefix" 0.1.1
scenario_store nsis
publish "$setup_020" "$setup_020.minisig" windows-x86_64-nsis
publish "$msi_020" "$msi_020.minisig" windows-x86_64

run_installed "$prefix" nsis
[[ $code -eq 0 ]] || fail "NSIS: exit code $code, expected 0: $(grep -v ':trace:' "$work/nsis.err")"
[[ $(answer_of "$prefix" check) =~ \"version\":\"0\.2\.0\" ]] || fail "NSIS: 0.2.0 was not offered: $(answer_of "$prefix" check)"
wait_for_start "$prefix" "$(started_as_given 0.2.0)"
settle "$prefix"
expect_version "$prefix" 0.2.0
expect_starts "$prefix" "$(started_as_given 0.1.1)" "$(started_as_given 0.2.0)"
line=$(command_line_with "$work/nsis.err" 'BrambleDock-0.2.0-installer.exe')
[[ $line =~ ^\"${updater_dir}\.exe\"\ (.*)$ ]] || fail "NSIS: the installer was not started as expected: ${line:-nothing started}"
[[ ${BASH_REMATCH[1]} == "$nsis_parameters" ]] || fail "NSIS: installer arguments: ${BASH_REMATCH[1]}"
grep -qx 'GET /releases/[0-9]*/BrambleDock-0.2.0-setup.exe 200' "$store_log" ||
  fail "NSIS: the store did not serve the setup.exe: $(cat "$store_log")"
grep -q 'BrambleDock-0.2.0.msi' "$store_log" && fail "NSIS: the program downloaded the MSI"
expect_progress "$prefix" NSIS
clean_record NSIS "$(record_file "$prefix")"
say "NSIS: 0.1.1 updated to 0.2.0 by setup.exe $nsis_parameters ($progress_count progress messages in order), 0.2.0 started again and reports 0.2.0 ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

# --- A tampered MSI, then the genuine one
started=$(date +%s)
new_prefix msi
in_prefix "$prefix" msiexec /i "$(windows_path "$msi_011")" /quiet >/dev/null 2>&1 || fail "msiexec /i 0.1.1 /quiet failed"
settle "$prefix"
expect_version "$prefix" 0.1.1
scenario_store msi
publish "$tampered_msi" "$msi_020.minisig" windows-x86_64

run_installed "$prefix" tampered
settle "$prefix"
[[ $code -eq 0 ]] || fail "tampered: exit code $code, expected 0: $(grep -v ':trace:' "$work/tampered.err")"
[[ $(answer_of "$prefix" install) == *'Bramble-Response: error'*$'\t''"The signature verification failed"' ]] ||
  fail "tampered: not refused as expected: $(answer_of "$prefix" install)"
started_by_program=$(grep -F 'trace:process:CreateProcessInternalW' "$work/tampered.err" |
  grep -i -e msiexec -e installer -e 'brambledock\.exe' -e 'setup\.exe' || true)
# (The stand-in starts no process of its own.)
[[ -z $started_by_program ]] || fail "tampered: something was started: $started_by_program"
left=$(find "$prefix/drive_c/users" -name 'BrambleDock-0.2.0*')
[[ -z $left ]] || fail "tampered: left behind: $left"
expect_version "$prefix" 0.1.1
expect_starts "$prefix" "$(started_as_given 0.1.1)"
say "tampered MSI: refused (The signature verification failed), nothing started, 0.1.1 still installed ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

started=$(date +%s)
publish "$msi_020" "$msi_020.minisig" windows-x86_64
run_installed "$prefix" msi
[[ $code -eq 0 ]] || fail "MSI: exit code $code, expected 0: $(grep -v ':trace:' "$work/msi.err")"
# Windows Installer reads each doubled double quote inside LAUNCHAPPARGS="…" as one double
# quote; Wine's msiexec drops them, so there the program comes back with each blank-separated
# word as an argument of its own. The words and their order are what this can check; the
# command line msiexec got is checked as it is, below.
read -r -a words <<<"${program_args[*]}"
expect_progress "$prefix" MSI
clean_record MSI "$(record_file "$prefix")"
wait_for_start "$prefix" "$(start_line 0.2.0 "${words[@]}")"
settle "$prefix"
expect_version "$prefix" 0.2.0
expect_starts "$prefix" "$(started_as_given 0.1.1)" "$(started_as_given 0.1.1)" "$(start_line 0.2.0 "${words[@]}")"
line=$(command_line_with "$work/msi.err" 'BrambleDock-0.2.0-installer.msi')
[[ $line =~ ^\"[A-Z]:\\[Ww]indows\\[Ss]ystem32\\msiexec\.exe\"\ /i\ \"${updater_dir}\.msi\"\ (.*)$ ]] ||
  fail "MSI: msiexec was not started as expected: ${line:-nothing started}"
[[ ${BASH_REMATCH[1]} == "$msi_parameters" ]] || fail "MSI: msiexec arguments: ${BASH_REMATCH[1]}"
say "MSI: 0.1.1 updated to 0.2.0 by msiexec /i … $msi_parameters ($progress_count progress messages in order), 0.2.0 started again with the same words and reports 0.2.0 ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

say "done in $(($(date +%s) - began)) s"
passed_all=1
echo "$passed passed, 0 failed"
