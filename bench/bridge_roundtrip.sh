#!/usr/bin/env bash
# Round trips per second of a trivial db_select ("SELECT 1 x"), one call after the other,
# through each transport, next to the same statement run directly on SQLite:
#   direct   sqlite3 prepare/step/finalize in one process
#   service  Bridge + DatabaseService in one process (JSON and the worker hop, no transport)
#   http     the browser edition: POST /__bridge to kolvanto-web over keep-alive
#   window   the desktop window: the page's message handler with reply, under Xvfb
#
#   bench/bridge_roundtrip.sh [calls]        (default 10000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
calls=${1:-10000}
"$root/scripts/build.sh" >/dev/null
build=$root/${KOLVANTO_BUILD:-build}

source "$root/tests/support/script_helpers.sh"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"

results=$work/results
"$build/bridge_roundtrip" direct "$calls" >>"$results"
"$build/bridge_roundtrip" service "$calls" >>"$results"

coproc WEB { exec "$build/kolvanto-web"; }
pids+=($WEB_PID)
read -r address <&"${WEB[0]}"
"$build/bridge_roundtrip" http "$address" "$calls" >>"$results"
kill -TERM "$WEB_PID"

start_xvfb
sed "s/CALLS/$calls/" "$root/bench/bridge_roundtrip_window.js" >"$work/window.js"
"$build/kolvanto-window-probe" --script "$work/window.js" >"$work/window.out"
grep '^result ' "$work/window.out" | sed 's/^result //' |
  node -e 'const r = JSON.parse(require("fs").readFileSync(0, "utf8")); console.log(`window ${r.calls} ${r.seconds.toFixed(3)} ${Math.round(r.calls / r.seconds)}`)' >>"$results"

echo "SELECT 1 x, $calls sequential calls each"
awk 'NR == 1 { base = $4 }
     { printf "%-8s %10d calls/s %10.1f µs/call %8.1f× direct\n", $1, $4, 1e6 / $4, base / $4 }' "$results"
