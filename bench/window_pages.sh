#!/usr/bin/env bash
# Each page's loads and the search keystrokes in the desktop window (WebKitGTK under a private
# Xvfb) on a twenty-year household: the same actions and spans as bench/pages.sh measures in
# Chromium through the browser edition, driven from inside the page by bench/window_pages.js.
# Each figure ends with the first frame painted after the page's last change; "beyond" is the
# figure less the frame floor (a click that changes nothing), which the targets are set against.
#   bench/window_pages.sh        (YEARS=20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
[ -n "${KOLVANTO_NO_BUILD:-}" ] || "$root/scripts/build.sh" >/dev/null
build=${KOLVANTO_BUILD:-build}
[[ $build == /* ]] || build=$root/$build

source "$root/tests/support/script_helpers.sh"

export HOME=$work/home
mkdir -p "$HOME" "$work/config"
(cd "$root" && npx vite-node bench/window_household.ts "$work/config" "${YEARS:-20}") >"$work/household.log"
echo "${YEARS:-20}-year household: $(cat "$work/household.log")"

start_xvfb

XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  timeout 600 "$build/kolvanto-window-probe" --script "$root/bench/window_pages.js" >"$work/out" 2>"$work/err" || true
grep -q '^result ' "$work/out" || fail "the window gave no figures: $(cat "$work/out" "$work/err")"
sed -n 's/^result //p' "$work/out" | node -e '
  const { frameFloor, loads, keystrokes } = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const line = (name, ms, target) =>
    console.log(`${name.padEnd(48)} ${ms.toFixed(1).padStart(8)}  ${(ms - frameFloor).toFixed(1).padStart(8)}  ${String(target).padStart(6)}  ${ms - frameFloor <= target ? "yes" : "NO"}`);
  console.log(`${"figure (median of 7 after a warm-up)".padEnd(48)} ${"ms".padStart(8)}  ${"beyond".padStart(8)}  target  met?`);
  console.log(`${"Frame floor: a click that changes nothing".padEnd(48)} ${frameFloor.toFixed(1).padStart(8)}`);
  for (const [page, ms] of loads) line(`${page}: loads`, ms, 50);
  for (const [page, ms] of keystrokes) line(`${page}: search keystroke`, ms, 16);
'
