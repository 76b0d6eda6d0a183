#!/usr/bin/env bash
# Where a search keystroke's time goes in the desktop window (WebKitGTK under a private Xvfb), on
# a twenty-year household: the page's script, the style and layout left after it, the frame's
# paint, and two reference frames (bench/search_frames_window.js says what each figure is).
# bench/pages.sh window gives the keystrokes' figures against their target; this says why.
#
#   bench/search_frames.sh        YEARS=20 RUNS=7; SETTINGS="--gpu" runs the window probe with
#                                 hardware acceleration
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
[[ -n "${KOLVANTO_NO_BUILD:-}" ]] || "$root/scripts/build.sh" >/dev/null
build=${KOLVANTO_BUILD:-build}
[[ $build == /* ]] || build=$root/$build
export YEARS=${YEARS:-20} RUNS=${RUNS:-7}
read -r -a settings <<<"${SETTINGS:-}"

source "$root/tests/support/script_helpers.sh"
export HOME=$work/home
mkdir -p "$HOME" "$work/config"
(cd "$root" && npx vite-node bench/window_household.ts "$work/config" "$YEARS") >"$work/household.log"
echo "$YEARS-year household: $(cat "$work/household.log")"
start_xvfb

sed -E "s/[\"']RUNS[\"']/$RUNS/" "$root/bench/search_frames_window.js" >"$work/search_frames_window.js"
XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  timeout 600 "$build/kolvanto-window-probe" "${settings[@]}" --script "$work/search_frames_window.js" \
  >"$work/out" 2>"$work/err" || true
grep -q '^result ' "$work/out" || fail "the window gave no figures: $(cat "$work/out" "$work/err")"
sed -n 's/^result //p' "$work/out" | node -e '
  const { viewport, searches, references } = JSON.parse(require("fs").readFileSync(0, "utf8"));
  const ms = (value) => value.toFixed(1).padStart(8);
  console.log(`Window ${viewport.join("×")}, medians of ${process.argv[1]} after a warm-up (ms)`);
  console.log(`${"search keystroke".padEnd(22)}${["script", "layout", "frame", "total"].map((h) => h.padStart(8)).join("")}  frames  changes`);
  for (const [page, f] of searches)
    console.log(`${page.padEnd(22)}${ms(f.script)}${ms(f.layout)}${ms(f.frame)}${ms(f.total)}  ${String(f.frames).padStart(6)}  ${String(f.changes).padStart(7)}`);
  console.log("frame after (incomes table, style and layout forced before it)");
  for (const [what, value] of references) console.log(`  ${what.padEnd(30)}${ms(value)}`);
' "$RUNS"
