#!/usr/bin/env bash
# Every page on a twenty-year household, where the page runs:
#   chromium  the browser edition in Chromium (bench/pages.ts): each page's loads, search
#             keystrokes, saving and deleting an expense, a transfer, a recurring entry, the
#             trends, a one-year report with its PDF and CSV, a backup and a restore, each beside
#             the same statements replayed on SQLite (bench/sql_floor.cpp)
#   window    the desktop window, WebKitGTK under a private Xvfb (bench/pages_window.js, run by
#             the window probe inside the page): the same loads and search keystrokes; each load
#             also until its last answer and until its last change, and its number of calls;
#             and small changes on the expenses' table (a colour, a word, a height out of view)
# Each figure ends with the first frame painted after the page's last change; "beyond" is the
# figure less the frame floor (a click that changes nothing), which the targets are set against.
#
#   bench/pages.sh [chromium|window]     both by default; YEARS=20 RUNS=7
#   ONLY=loads,search,expense,trends,report,backup picks parts of the Chromium figures
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
where=${1:-both}
source "$root/scripts/env.sh"
[[ -n "${KOLVANTO_NO_BUILD:-}" ]] || "$root/scripts/build.sh" >/dev/null
build=${KOLVANTO_BUILD:-build}
[[ $build == /* ]] || build=$root/$build
export YEARS=${YEARS:-20} RUNS=${RUNS:-7}

if [[ $where != window ]]; then
  echo "== Chromium, browser edition"
  (cd "$root" && npx vite-node bench/pages.ts)
fi
[[ $where != chromium ]] || exit 0

source "$root/tests/support/script_helpers.sh"
echo "== Desktop window"
export HOME=$work/home
mkdir -p "$HOME" "$work/config"
(cd "$root" && npx vite-node bench/window_household.ts "$work/config" "$YEARS") >"$work/household.log"
echo "$YEARS-year household: $(cat "$work/household.log")"

start_xvfb

sed -E "s/[\"']RUNS[\"']/$RUNS/" "$root/bench/pages_window.js" >"$work/pages_window.js"
XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  timeout 600 "$build/kolvanto-window-probe" --script "$work/pages_window.js" >"$work/out" 2>"$work/err" || true
grep -q '^result ' "$work/out" || fail "the window gave no figures: $(cat "$work/out" "$work/err")"
sed -n 's/^result //p' "$work/out" | node -e '
  const { frameFloor, loads, keystrokes, smallChanges } = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const line = (name, ms, target, parts = "") =>
    console.log(`${name.padEnd(48)} ${ms.toFixed(1).padStart(8)}  ${(ms - frameFloor).toFixed(1).padStart(8)}  ${String(target).padStart(6)}  ${(ms - frameFloor <= target ? "yes" : "NO").padEnd(4)}${parts}`);
  const cell = (ms) => ms.toFixed(1).padStart(9);
  console.log(`${`figure (median of ${process.argv[1]} after a warm-up)`.padEnd(48)} ${"ms".padStart(8)}  ${"beyond".padStart(8)}  target  met? ${"answered".padStart(9)}${"drawn".padStart(9)} calls`);
  console.log(`${"Frame floor: a click that changes nothing".padEnd(48)} ${frameFloor.toFixed(1).padStart(8)}`);
  // Until the last answer was in the page, and until the last change of the page: its script
  // runs between the two, the style, layout and paint of the frame after the second.
  for (const [page, ms, answered, drawn, calls] of loads) line(`${page}: loads`, ms, 50, `${cell(answered)}${cell(drawn)} ${calls}`);
  for (const [page, ms] of keystrokes) line(`${page}: search keystroke`, ms, 16);
  for (const [what, ms] of smallChanges) line(`Dépenses réelles: ${what}`, ms, 16);
' "$RUNS"
