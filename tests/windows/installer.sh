#!/usr/bin/env bash
# The installer, run silently under Wine in a fresh prefix whose user name has accents and
# Cyrillic letters (so every path below goes through Windows' wide-character API):
#  - it installs both programs into %LOCALAPPDATA%\Programs\Kolvanto with a Start-menu
#    shortcut and an uninstall entry, without administrator rights;
#  - the installed kolvanto-web.exe answers and keeps its database in that user's roaming
#    application-data folder; its start-up time to the first answer is printed;
#  - the installed kolvanto.exe shows the page in an Edge application window (a stand-in
#    registered as msedge.exe) with a profile of its own, serves it, opens it again on a
#    second start, and ends when the window closes;
#  - the uninstaller removes the programs and leaves the data folder.
#
#   tests/windows/installer.sh BUILD_DIR     (BUILD_DIR holds the installer and fake_msedge.exe)
set -euo pipefail
# Wine's desktop process picks its display when the prefix starts: the whole run shares one.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
build=$(realpath "${1:?build folder}")
installer=$(compgen -G "$build/kolvanto-*-setup.exe" | head -1)
work=$(mktemp -d /tmp/kolvanto-installer-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
export USER='Hérilalaina Рабе' LOGNAME='Hérilalaina Рабе'
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
bridge() {  # base key body
  curl -s --max-time 20 -H "Origin: $1" -H "X-Kolvanto-Key: $2" -H 'Content-Type: application/json' -d "$3" "$1/__bridge"
}
key_of() { sed -E 's/.*[?#&]key=([0-9a-f]+).*/\1/' <<<"$1"; }

wineboot --init >/dev/null 2>&1
home="$WINEPREFIX/drive_c/users/$USER"
[ -d "$home" ] || fail "the prefix has no profile folder for $USER"

echo "-- silent install"
wine "$installer" /S
programs="$home/AppData/Local/Programs/Kolvanto"
for file in kolvanto.exe kolvanto-web.exe uninstall.exe; do
  [ -f "$programs/$file" ] || fail "$file is not installed in $programs"
done
[ -f "$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kolvanto.lnk" ] || fail "no Start-menu shortcut"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\mg.kolvanto.Kolvanto' /v DisplayVersion 2>/dev/null |
  grep -q "$(sed -n 's/^project(Kolvanto VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ||
  fail "no uninstall entry with the project's version"

echo "-- installed kolvanto-web.exe"
started=$(now_ms)
wine "$programs/kolvanto-web.exe" >"$work/web.out" 2>"$work/web.err" &
pids+=($!)
wait_for 60 grep -qs '^http' "$work/web.out" || fail "kolvanto-web.exe printed no address: $(cat "$work/web.err")"
address=$(head -1 "$work/web.out" | tr -d '\r')
base=${address%%/[?#]*}
wait_for 30 curl -sf -o "$work/page.html" "$base/" || fail "kolvanto-web.exe does not answer"
echo "start-up to first answer (fresh prefix): $(($(now_ms) - started)) ms"
grep -q '<title>Kolvanto</title>' "$work/page.html" || fail "the page is not served"
loaded=$(bridge "$base" "$(key_of "$address")" '{"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}}')
[ "$loaded" = '{"ok":"sqlite:budget_familial.db"}' ] || fail "db_load answered $loaded"
data="$home/AppData/Roaming/mg.kolvanto.Kolvanto"
[ -s "$data/budget_familial.db" ] || fail "no database in $data"
kill -INT "${pids[-1]}"
wait "${pids[-1]}" || fail "kolvanto-web.exe did not end cleanly on Ctrl+C"

started=$(now_ms)
wine "$programs/kolvanto-web.exe" >"$work/web2.out" 2>/dev/null &
pids+=($!)
wait_for 60 grep -qs '^http' "$work/web2.out" || fail "second start printed no address"
address=$(head -1 "$work/web2.out" | tr -d '\r')
wait_for 30 curl -sf -o /dev/null "${address%%/[?#]*}/" || fail "second start does not answer"
echo "start-up to first answer (running Wine): $(($(now_ms) - started)) ms"
kill -INT "${pids[-1]}"
wait "${pids[-1]}" || true

echo "-- installed kolvanto.exe, with a stand-in for Edge"
mkdir -p "$WINEPREFIX/drive_c/Edge"
cp "$build/fake_msedge.exe" "$WINEPREFIX/drive_c/Edge/msedge.exe"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe' /ve /d 'C:\Edge\msedge.exe' /f >/dev/null 2>&1
export KOLVANTO_FAKE_EDGE_LOG='C:\Edge\launches.txt'
launches="$WINEPREFIX/drive_c/Edge/launches.txt"
started=$(now_ms)
wine "$programs/kolvanto.exe" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
wait_for 60 test -s "$launches" || fail "kolvanto.exe did not start Edge: $(cat "$work/app.err")"
launch=$(head -1 "$launches")
url=$(sed -E 's/.*"--app=([^"]*)".*/\1/' <<<"$launch")
[[ $url == http://127.0.0.1:* ]] || fail "Edge was not given the page's address: $launch"
[[ $launch == *'"--user-data-dir=C:\users\'"$USER"'\AppData\Local\Kolvanto\EdgeProfile"'* ]] ||
  fail "Edge was not given its own profile folder: $launch"
curl -sf -o /dev/null "${url%%/[?#]*}/" || fail "kolvanto.exe does not serve the page"
loaded=$(bridge "${url%%/[?#]*}" "$(key_of "$url")" '{"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1 AS one","values":[]}}')
[ "$loaded" = '{"err":"database sqlite:budget_familial.db not loaded"}' ] || fail "the bridge answered $loaded"

# A second start hands over to the running program, which opens the page again.
timeout 60 wine "$programs/kolvanto.exe" >/dev/null 2>&1 || fail "a second start failed"
launch_count() { wc -l <"$launches"; }
wait_for 30 eval '[ "$(launch_count)" -ge 2 ]' || fail "a second start did not open the page again"
[[ $(sed -n 2p "$launches") == *"--app=$url"* ]] || fail "the page opened again is another address"

# Closing the window ends the program (Edge living less than a few seconds counts as a hand-off).
sleep $((6 - ($(now_ms) - started) / 1000 > 0 ? 6 - ($(now_ms) - started) / 1000 : 0))
touch "$launches.close"
wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || fail "kolvanto.exe did not end with its window"
wait "$app" || fail "kolvanto.exe ended with status $?"
! curl -sf -o /dev/null --max-time 5 "${url%%/[?#]*}/" || fail "the page is still served after the window closed"

echo "-- uninstall"
wine "$programs/uninstall.exe" /S
# The uninstaller runs from a copy of itself in the temporary folder and returns at once.
wait_for 60 test ! -e "$programs/kolvanto.exe" || fail "the uninstaller left kolvanto.exe"
wait_for 30 test ! -e "$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kolvanto.lnk" ||
  fail "the uninstaller left the shortcut"
[ -s "$data/budget_familial.db" ] || fail "the uninstaller removed the family's data"
echo "installer: all checks passed"
