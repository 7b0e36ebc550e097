#!/usr/bin/env bash
# The real brambledock.exe under Wine on the stand-in WebView2 runtime
# (tests/windows/fake_webview2), in a fresh Wine prefix under a private X display. The
# stand-in records every call the program makes; each scenario gives it the page's steps and
# checks the record.
#
#   start   the window opens with the interface's dark colour; the loader, environment and
#           controller are made in order with the program's browser arguments and data folder;
#           developer tools off; the private schemes' filters, the event handlers and the page
#           scripts, all registered before the first document; the entry page, its script,
#           style sheet and icon served through the private scheme with their types and no
#           policy header; a resize moves the web view's bounds; closing the window closes the
#           controller and ends the program with 0.
#   bridge  greet over the ipc scheme and over the message channel, a command the interface
#           may not call refused with its text, and calls with a wrong key left unanswered
#           over both, the right key still answered afterwards.
#
#   tests/windows/window.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
journey=windows-window
source "$root/tests/windows/lib.sh"
journey_arguments "$@"
export WINEPREFIX="$work/prefix"
quiet_wine

for file in "$build/bin/brambledock.exe" "$build/bin/fake_webview2/WebView2Loader.dll"; do
  [[ -f $file ]] || fail "$file is missing: make build-windows"
done

rm -rf "$work"
mkdir -p "$work/app"
cp "$build/bin/brambledock.exe" "$build/bin/fake_webview2/WebView2Loader.dll" "$work/app/"
program_pid=""
passed_all=""
trap end_journey EXIT
start_private_display 1280x800x24 || fail "no private display"
began=$(date +%s)
"$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || fail "no Wine prefix could be made"
wineserver -w
say "Wine prefix made after $(($(date +%s) - began)) s"

# in_order NAME PATTERN...: lines matching each PATTERN (ERE, whole line) appear in this order.
in_order() {
  local name=$1 line pattern
  shift
  local patterns=("$@") at=0
  while IFS= read -r line && ((at < ${#patterns[@]})); do
    [[ $line =~ ^${patterns[$at]}$ ]] && at=$((at + 1))
  done <"$work/$name.trace"
  ((at == ${#patterns[@]})) ||
    fail "$name: the record lacks '${patterns[$at]}' (after '${patterns[$((at - 1))]:-the start}'): $(cat "$work/$name.trace")"
}
# answer NAME LABEL: the fields of the page's fetch LABEL after the label.
answer() { grep -E "^answer${tab}$2${tab}" "$work/$1.trace" | head -1 | cut -f3-; }

passed=0

# --- start
started=$(date +%s)
printf 'sleep\t2500\nresize\t900\t650\nsleep\t300\nclose\n' >"$work/start.page"
start_program start BRAMBLEDOCK_STORE_URL=http://127.0.0.1:9
wait_for_line start '^page-steps'
window=$(xdotool search --name '^BrambleDock$' 2>/dev/null | head -1 || true)
[[ -n $window ]] || fail "start: no window titled BrambleDock"
# The stand-in draws nothing: what shows is the window's own colour, the interface's #0e1013.
pixel=$(xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pamcut -left 200 -top 200 -width 1 -height 1 |
  pnmtopnm -plain | tail -n +4 | tr -s ' \n' ' ' | sed 's/ $//')
[[ $pixel == "14 16 19" ]] || fail "start: the window shows the colour '$pixel', expected 14 16 19"
wait_for_exit start
[[ $code -eq 0 ]] || fail "start: exit code $code: $(cat "$work/start.err")"
clean_record start
arguments='--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required'
in_order start \
  "GetAvailableCoreWebView2BrowserVersionString${tab}" \
  "CreateCoreWebView2EnvironmentWithOptions${tab}${tab}C:\\\\users\\\\[^\\\\]+\\\\AppData\\\\Local\\\\com\.ashgrove\.tidelark${tab}${arguments}" \
  "CreateCoreWebView2Controller${tab}window" \
  "put_DefaultBackgroundColor${tab}255,14,16,19" \
  "put_Bounds${tab}0,0,[0-9]+,[0-9]+" \
  "put_AreDevToolsEnabled${tab}0" \
  "AddWebResourceRequestedFilter${tab}http://bramble\.localhost/\*${tab}0" \
  "AddWebResourceRequestedFilter${tab}http://ipc\.localhost/\*${tab}0" \
  "add_WebResourceRequested" "add_WebMessageReceived" \
  "AddScriptToExecuteOnDocumentCreated${tab}script-1${tab}[0-9]+" \
  "AddScriptToExecuteOnDocumentCreated${tab}script-4${tab}[0-9]+" \
  "Navigate${tab}http://bramble\.localhost/" \
  "document${tab}http://bramble\.localhost/${tab}200${tab}Content-Type: text/html\\\\n.*" \
  "run-script${tab}script-1" "run-script${tab}script-2" "run-script${tab}script-3" "run-script${tab}script-4" \
  "NavigationCompleted${tab}http://bramble\.localhost/" \
  "resize${tab}900${tab}650" "put_Bounds${tab}0,0,[0-9]+,[0-9]+" "close" "Close"
# No script is added once the page is asked for.
sed -n '/^Navigate/,$p' "$work/start.trace" | grep -q '^AddScriptToExecuteOnDocumentCreated' &&
  fail "start: a page script was added after the navigation"
for kind in 'assets/index-[^/]+\.js text/javascript' 'assets/index-[^/]+\.css text/css' 'bramble\.svg image/svg\+xml'; do
  read -r path type <<<"$kind"
  grep -qE "^sub-resource${tab}http://bramble\.localhost/${path}${tab}200${tab}Content-Type: ${type}\\\\n" \
    "$work/start.trace" || fail "start: no $path served as $type: $(grep '^sub-resource' "$work/start.trace")"
done
# The page and its files carry their type and the CORS origin (in WebView2's spelling of the
# scheme, as the page sees it), and no policy header.
grep -E '^(document|sub-resource)' "$work/start.trace" | cut -f4 | grep -qi 'content-security-policy' &&
  fail "start: a Content-Security-Policy header was sent"
grep -E '^(document|sub-resource)' "$work/start.trace" | cut -f4 |
  grep -qv 'Access-Control-Allow-Origin: http://bramble\.localhost\\n' &&
  fail "start: a file without the page's own origin: $(grep -E '^(document|sub-resource)' "$work/start.trace" | cut -f4)"
bounds=$(grep "^put_Bounds" "$work/start.trace" | tail -1 | cut -f2)
[[ $bounds != "$(grep "^put_Bounds" "$work/start.trace" | head -1 | cut -f2)" ]] ||
  fail "start: the bounds did not follow the resize: $bounds"
say "start: window #0e1013, $(grep -c '^AddScriptToExecuteOnDocumentCreated' "$work/start.trace") page scripts before the page, $(grep -c '^sub-resource' "$work/start.trace") files served, resize and close traced, exit 0 ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

# --- bridge
started=$(date +%s)
headers="Content-Type: application/json|Bramble-Callback: 1|Bramble-Error: 2|Origin: http://bramble.localhost"
message() { # message CALLBACK KEY CMD PAYLOAD: a call over the message channel, as the page sends it
  local text
  text=$(jq -cn --argjson callback "$1" --arg key "$2" --arg cmd "$3" --argjson payload "$4" \
    '{cmd: $cmd, callback: $callback, error: ($callback + 1), payload: $payload, options: {}, invokeKey: $key}')
  jq -cn --arg text "$text" '{handler: "ipc", text: $text}'
}
{
  printf 'capture\tkey\tconst invokeKey = "([^"]*)"\n'
  printf 'fetch\tgreet\tPOST\thttp://ipc.localhost/greet\t%s|Bramble-Invoke-Key: ${key}\t{"name":"Ana"}\n' "$headers"
  printf 'fetch\texit\tPOST\thttp://ipc.localhost/plugin%%3Aprocess%%7Cexit\t%s|Bramble-Invoke-Key: ${key}\t{"code":0}\n' "$headers"
  printf 'post\tgreet-message\t%s\n' "$(message 11 '${key}' greet '{"name":"Bo"}')"
  printf 'wait-script\tgreet-message\trunCallback(11, "Hello, Bo! You'"'"'ve been greeted from C++!")\t10000\n'
  printf 'timeout\t3000\n'
  printf 'fetch\twrong-key\tPOST\thttp://ipc.localhost/greet\t%s|Bramble-Invoke-Key: not.the.key.of.run!\t{"name":"Ana"}\n' "$headers"
  printf 'post\twrong-key-message\t%s\n' "$(message 21 'not.the.key.of.run!' greet '{"name":"Cy"}')"
  printf 'sleep\t2000\n'
  printf 'timeout\t10000\n'
  printf 'fetch\tgreet-again\tPOST\thttp://ipc.localhost/greet\t%s|Bramble-Invoke-Key: ${key}\t{"name":"Di"}\n' "$headers"
  printf 'close\n'
} >"$work/bridge.page"
start_program bridge BRAMBLEDOCK_STORE_URL=http://127.0.0.1:9
wait_for_line bridge '^steps-done'
wait_for_exit bridge
[[ $code -eq 0 ]] || fail "bridge: exit code $code: $(cat "$work/bridge.err")"
clean_record bridge
grep -q "^captured${tab}key" "$work/bridge.trace" || fail "bridge: no invoke key in the page scripts"
expect_answer() { # expect_answer LABEL STATUS RESPONSE BODY
  local got
  got=$(answer bridge "$1")
  [[ $got =~ ^$2${tab}.*Bramble-Response:\ $3.*${tab}(.*)$ ]] || fail "bridge: $1 answered: ${got:-nothing}"
  [[ ${BASH_REMATCH[1]} == "$4" ]] || fail "bridge: $1 answered the body: ${BASH_REMATCH[1]}"
}
expect_answer greet 200 ok '"Hello, Ana! You'"'"'ve been greeted from C++!"'
expect_answer exit 200 error '"Command plugin:process|exit not allowed by ACL"'
expect_answer greet-again 200 ok '"Hello, Di! You'"'"'ve been greeted from C++!"'
grep -q "^script-seen${tab}greet-message" "$work/bridge.trace" || fail "bridge: no answer over the message channel"
[[ $(answer bridge wrong-key) == pending ]] || fail "bridge: a wrong key was answered: $(answer bridge wrong-key)"
grep -q 'runCallback(2[12],' "$work/bridge.trace" && fail "bridge: a message with a wrong key was answered"
[[ $(grep -c 'invoke key mismatch' "$work/bridge.err") -eq 2 ]] ||
  fail "bridge: the refusals were not reported twice: $(cat "$work/bridge.err")"
say "bridge: greet over the scheme and the channel, exit refused by the ACL, a wrong key unanswered over both ($(($(date +%s) - started)) s)"
passed=$((passed + 1))

passed_all=1
echo "$passed passed, 0 failed"
