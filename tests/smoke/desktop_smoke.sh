#!/usr/bin/env bash
# Desktop smoke test under a private Xvfb: the window opens with its page, the database is
# created and migrated in the user's config folder as the program starts, downloads land in
# the Downloads folder without overwriting (or where the save dialog says), the page is French
# on an English machine, follows a dark desktop and zooms with Ctrl+plus/minus/0, and without a
# display the program fails to launch with status 101.
#
#   tests/smoke/desktop_smoke.sh [build folder]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
kolvanto=$build/kolvanto
probe=$build/kolvanto-window-probe
# The polling helper that the probe's page scripts share, given before each of them.
until=$root/tests/smoke/until.js
# The page's answers compared whatever the order of their members.
sorted_json=$root/tests/smoke/sorted_json.cjs
artifacts=$root/tests/artifacts
mkdir -p "$artifacts"

source "$root/tests/support/script_helpers.sh"

# --- without a display -----------------------------------------------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$kolvanto" 2>"$work/no-display.err" || status=$?
[ "$status" = 101 ] || fail "without a display: exit status $status, expected 101"
grep -q "^erreur de lancement Kolvanto: " "$work/no-display.err" ||
  fail "without a display: stderr was: $(cat "$work/no-display.err")"
echo "ok: no display -> 101, $(head -1 "$work/no-display.err")"

# --- a private X server ------------------------------------------------------------------
start_xvfb

# --- first start: the database is made while the window opens ---------------------------
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
database=$XDG_CONFIG_HOME/mg.kolvanto.Kolvanto/budget_familial.db

"$kolvanto" >"$work/kolvanto.out" 2>&1 &
app=$!
pids+=($app)
wait_for 30 test -f "$database" || fail "no database file at $database"
# Polled: the file appears before its migrations have run.
migrated() { [ "$(ledger_rows "$database")" = 4 ]; }
wait_for 30 migrated || fail "migration ledger has $(ledger_rows "$database") rows"
echo "ok: $database with versions $(sqlite3 "$database" "SELECT group_concat(version) FROM migration_ledger")"
# The household's files are the user's alone, whatever the umask.
[ "$(stat -c %a "$(dirname "$database")")" = 700 ] || fail "data folder mode $(stat -c %a "$(dirname "$database")")"
for file in "$database" "$database-wal" "$database-shm"; do
  [ "$(stat -c %a "$file")" = 600 ] || fail "$file mode $(stat -c %a "$file")"
done
echo "ok: data folder 700, database, -wal and -shm 600"

# The database is ready before the window is mapped: its size is polled.
full_size() { [ -n "$(window_of_size Kolvanto 1280x800)" ]; }
wait_for 30 full_size || fail "no 1280x800 window: $(xwininfo -root -tree | grep '"Kolvanto"')"
window_id=$(window_of_size Kolvanto 1280x800)
echo "ok: window $window_id 1280x800"
xprop -id "$window_id" WM_NORMAL_HINTS | grep -q "minimum size: 860 by 620" || fail "minimum size: $(xprop -id "$window_id" WM_NORMAL_HINTS)"
# The icon is drawn once the main loop is idle, so it may follow the window's mapping.
window_icon() { xprop -id "$window_id" -f _NET_WM_ICON 32c ' $0x$1' _NET_WM_ICON; }
has_icon() { [[ $(window_icon) == *" 256x256" ]]; }
wait_for 10 has_icon || fail "window icon: $(window_icon)"
echo "ok: minimum size 860x620, icon 256x256"
[ -z "$(find "$XDG_CONFIG_HOME" -path '*webkit*' -o -name '*WebKit*')" ] || fail "web view data in the config folder"
[ -d "$XDG_CACHE_HOME/mg.kolvanto.Kolvanto/webkit" ] || fail "no web view cache under XDG_CACHE_HOME"

sleep 2  # the shell's first screen
import -window root "$artifacts/desktop.png"
colours=$(convert "$artifacts/desktop.png" -format '%k' info:)
((colours > 16)) || fail "screenshot is nearly blank ($colours colours)"
echo "ok: screenshot $artifacts/desktop.png ($colours colours)"

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "kolvanto ended with status $status after SIGTERM"
echo "ok: closed with status 0"

# --- page files, bridge answers and refused navigations, seen from the page ---------------
# Another origin with real files that the page would load if it were allowed to.
mkdir -p "$work/foreign"
echo 'présent' >"$work/foreign/data.txt"
echo 'body { color: red }' >"$work/foreign/style.css"
echo '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>' >"$work/foreign/image.svg"
node -e '
  const http = require("http"), fs = require("fs"), path = require("path");
  const [folder, log] = process.argv.slice(1);
  const types = { ".txt": "text/plain", ".css": "text/css", ".svg": "image/svg+xml" };
  const server = http.createServer((request, response) => {
    fs.appendFileSync(log, `${request.method} ${request.url}\n`);
    const file = path.join(folder, path.basename(request.url));
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "text/plain" }).end(fs.readFileSync(file));
  });
  server.listen(0, "127.0.0.1", () => console.log(`port ${server.address().port}`));
' "$work/foreign" "$work/foreign.log" >"$work/foreign.out" 2>&1 &
pids+=($!)
wait_for 10 grep -qs "port" "$work/foreign.out" || fail "the foreign server did not start"
foreign_port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/foreign.out" | head -1)
node -e 'fetch(process.argv[1]).then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))' \
  "http://127.0.0.1:$foreign_port/style.css" || fail "the foreign server does not serve its files"
: >"$work/foreign.log"
sed "s|__FOREIGN_ORIGIN__|http://127.0.0.1:$foreign_port|" "$root/tests/smoke/window_checks.js" >"$work/window_checks.js"
rm -f /tmp/kolvanto-smoke-copy.db
"$probe" --script "$until" --script "$work/window_checks.js" >"$work/checks.out" 2>&1 || fail "window checks: $(cat "$work/checks.out")"
[ ! -s "$work/foreign.log" ] || fail "the page reached another origin: $(cat "$work/foreign.log")"
[ ! -e /tmp/kolvanto-smoke-copy.db ] || fail "VACUUM INTO wrote a file outside the data folder"
sed -n 's/^result //p' "$work/checks.out" | node -e '
  const checks = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const expected = {
    stylesheet: "text/css",
    unknownPath: "text/html",
    load: { ok: "sqlite:budget_familial.db" },
    failure: { err: "error returned from database: (code: 1) no such table: nowhere" },
    together: true,
    badCall: { err: "invalid bridge call: expected an object with cmd and args" },
    textCall: JSON.stringify({ ok: [{ n: "texte" }] }),
    badText: { err: "invalid bridge call: the body is not valid JSON" },
    restoreWorker: [{ answered: true, failed: false }],
    batch: [{ name: "Fenêtre" }],
    otherPage: true,
    recurringPage: true,
    policy: "default-src \x27self\x27; img-src \x27self\x27 data: blob:; object-src \x27none\x27; base-uri \x27none\x27; form-action \x27self\x27; frame-ancestors \x27none\x27",
    nosniff: "nosniff",
    foreignFetch: "refused",
    foreignImage: "refused",
    foreignStyle: "refused",
    vacuumInto: { err: "error returned from database: (code: 23) not authorized: ATTACH and VACUUM INTO would reach a file outside the database" },
    location: "kolvanto://app/index.html",
  };
  const sortedJson = require(process.argv[1]);
  const same = (a, b) => sortedJson(a) === sortedJson(b);
  let failed = false;
  for (const [name, value] of Object.entries(expected)) {
    if (!same(checks[name], value)) {
      console.error(`FAIL: ${name}: ${JSON.stringify(checks[name])}, expected ${JSON.stringify(value)}`);
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
' "$sorted_json" || exit 1
echo "ok: page files by MIME type, bridge answers in order, a transaction, a page fetched on opening, the recurring entries page, navigation away refused"
echo "ok: policy headers sent, nothing loaded from another origin, VACUUM INTO refused"

# --- a reload, as a restore ends with, brings the page back whole and under its policy --
"$probe" --script "$until" --script "$root/tests/smoke/reload.js" --after-reload "$until" \
  --after-reload "$root/tests/smoke/reload.js" >"$work/reload.out" 2>&1 ||
  fail "reload: $(cat "$work/reload.out")"
page_state() {
  printf '{"dashboard":true,"inlineScript":"refused by script-src-elem","location":"kolvanto://app/index.html","reloaded":%s}' "$1"
}
loads=$(sed -n 's/^result //p' "$work/reload.out" | node -e '
  const sortedJson = require(process.argv[1]);
  for (const line of require("fs").readFileSync(0, "utf8").trim().split("\n")) console.log(sortedJson(JSON.parse(line)));
' "$sorted_json")
[ "$loads" = "$(page_state false)"$'\n'"$(page_state true)" ] || fail "reload: $loads"
echo "ok: the page reloads whole, an inline script refused before and after"

# --- without the save dialog, downloads land in the XDG Downloads folder, never overwriting -
downloads=$HOME/Téléchargements
echo "XDG_DOWNLOAD_DIR=\"\$HOME/Téléchargements\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
"$probe" --stay --save-without-asking --script "$root/tests/smoke/download_twice.js" >"$work/probe.out" 2>&1 &
probe_pid=$!
pids+=($probe_pid)
wait_for 30 test -s "$downloads/rapport-essai (1).txt" ||
  fail "downloads: $(ls -A "$downloads" 2>&1) / $(cat "$work/probe.out")"
[ "$(cat "$downloads/rapport-essai.txt")" = "Kolvanto 0" ] || fail "first download was overwritten"
[ "$(cat "$downloads/rapport-essai (1).txt")" = "Kolvanto 1" ] || fail "second download has the wrong content"
private_download() { [ "$(stat -c %a "$downloads/rapport-essai.txt")" = 600 ] && [ "$(stat -c %a "$downloads/rapport-essai (1).txt")" = 600 ]; }
wait_for 10 private_download || fail "download modes: $(stat -c '%a %n' "$downloads"/*)"
sleep 0.5
import -window root "$artifacts/desktop-download.png"
kill -TERM "$probe_pid"
wait "$probe_pid" || true
echo "ok: downloads $(ls "$downloads" | tr '\n' ',' | sed 's/,$//')"

# --- French whatever the machine: the month chooser, and the save dialog --------------------
usb=$work/usb-key
mkdir -p "$usb"
LANG=en_US.UTF-8 LANGUAGE=en_US "$probe" --answer-save-dialog "$usb" --script "$until" --script "$root/tests/smoke/french_and_save.js" >"$work/french.out" 2>&1 ||
  fail "french and save: $(cat "$work/french.out")"
today=$(TZ=Indian/Antananarivo date +%F)
month_end=$(date -d "${today:0:8}01 +1 month -1 day" +%F)
dialogs=$(grep '^save-dialog ' "$work/french.out" | sed 's/^save-dialog //')
expected_dialogs="$downloads|sauvegarde-budget-$today.json
$usb|rapport-budget-${today:0:8}01-$month_end.pdf"
[ "$dialogs" = "$expected_dialogs" ] || fail "save dialogs: $dialogs, expected $expected_dialogs"
[ -s "$usb/sauvegarde-budget-$today.json" ] || fail "no backup in the chosen folder: $(ls -A "$usb")"
node -e '
  const backup = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.exit(backup.application === "Kolvanto" && backup.data.projects.length ? 0 : 1);
' "$usb/sauvegarde-budget-$today.json" || fail "the backup in the chosen folder is not a whole backup"
[ "$(head -c 5 "$usb/rapport-budget-${today:0:8}01-$month_end.pdf")" = "%PDF-" ] || fail "no PDF in the chosen folder: $(ls -A "$usb")"
sed -n 's/^result //p' "$work/french.out" | USB="$usb" node -e '
  const checks = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const usb = process.env.USB;
  const months = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"];
  const [name, year] = checks.monthShown.split(" ");
  const next = months.indexOf(name) === 11 ? `janvier ${Number(year) + 1}` : `${months[months.indexOf(name) + 1]} ${year}`;
  const problems = [];
  if (!checks.language.startsWith("fr")) problems.push(`language ${checks.language}`);
  if (checks.dateFormat !== "décembre") problems.push(`month name ${checks.dateFormat}`);
  if (!months.includes(name) || !/^\d{4}$/.test(year)) problems.push(`month shown ${checks.monthShown}`);
  if (checks.monthAfterRight !== next) problems.push(`after → ${checks.monthAfterRight}, expected ${next}`);
  if (!checks.backupNotice.startsWith(`Sauvegarde enregistrée : ${usb}/sauvegarde-budget-`)) problems.push(`backup notice ${checks.backupNotice}`);
  if (!checks.pdfNotice.startsWith(`Rapport PDF enregistré : ${usb}/rapport-budget-`)) problems.push(`PDF notice ${checks.pdfNotice}`);
  if (checks.storageKept !== "kept") problems.push(`web view storage of an earlier start: ${checks.storageKept}`);
  if (checks.startupProject !== "1") problems.push(`project remembered by start-up: ${checks.startupProject}`);
  if (problems.length) { console.error("FAIL: " + problems.join("; ")); process.exit(1); }
' || exit 1
echo "ok: French month chooser on an English machine; save dialog from Downloads, then from the folder chosen last"
echo "ok: the web view's storage outlives the window; start-up remembers the project it chose"

# --- dark when the desktop prefers it ------------------------------------------------------
scheme() { GSETTINGS_BACKEND=keyfile "$probe" --script "$root/tests/smoke/colour_scheme.js" 2>&1 | sed -n 's/^result //p'; }
light=$(scheme)
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
dark=$(scheme)
rm -r "$XDG_CONFIG_HOME/glib-2.0"
[[ $light == *'"dark":false'* && $dark == *'"dark":true'* ]] || fail "colour scheme: light $light, dark $dark"
[[ $light == *'rgb(243, 247, 246)'* && $dark != *'rgb(243, 247, 246)'* ]] || fail "page colours: light $light, dark $dark"
echo "ok: the page follows the desktop's dark preference"

# --- Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page ----------------------------------------
width_after() { "$probe" "$@" --script "$root/tests/smoke/zoom.js" 2>&1 | sed -n 's/^result .*"width":\([0-9]*\).*/\1/p'; }
plain=$(width_after)
larger=$(width_after --press '<Control>plus' --press '<Control>plus')
smaller=$(width_after --press '<Control>minus')
reset=$(width_after --press '<Control>plus' --press '<Control>0')
((larger < plain && smaller > plain && reset == plain)) || fail "zoom: page widths $plain, Ctrl+plus twice $larger, Ctrl+minus $smaller, Ctrl+0 $reset"
echo "ok: zoom, page width $plain -> $larger (Ctrl+plus twice), $smaller (Ctrl+minus), $reset (Ctrl+0)"

echo "desktop smoke test passed"
