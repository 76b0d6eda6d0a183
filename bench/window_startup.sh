#!/usr/bin/env bash
# Start-up time and memory of the desktop window on a ten-year household, side by side with
# the floor: a bare WebKitGTK window on an empty page with the same web view settings
# (bench/bare_webkit_window.c). Under a private Xvfb, RUNS starts of each, alternating.
#
#   start-up  from the exec of the program to the first frame that shows the dashboard with
#             the household's figures (floor: the empty page's first frame). The page waits
#             for its content, then for two animation frames, and answers the host; the time
#             is taken when the host's answer line reaches this script.
#   PSS       proportional set size of the program and all its processes (UI, web, network),
#             from /proc/PID/smaps_rollup, SETTLE seconds after that frame.
#   CPU       user + system time of the process tree when the frame is reported.
#
#   bench/window_startup.sh [runs]        (default 7; SETTLE=2)
#   SETTINGS="--gpu --browser-cache"       starts the program with the web view settings that
#                                          the window probe takes (hardware acceleration always,
#                                          a web browser's cache model): run once with and once
#                                          without to compare the program's columns
#   AGAINST=DIR                            also starts DIR/kolvanto-window-probe (another build,
#                                          "before"), in turn with the other two, and prints it
#   SAMPLES=FILE                           keeps each start's figures in FILE
# Also prints the size of the embedded page files, raw and compressed as the programs hold them.
# Figures swing with other load on the machine; compare the two columns of one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-7}
settle=${SETTLE:-2}
[ -n "${KOLVANTO_NO_BUILD:-}" ] || "$root/scripts/build.sh" >/dev/null
build=${KOLVANTO_BUILD:-build}
[[ $build == /* ]] || build=$root/$build
probe=$build/kolvanto-window-probe
before=${AGAINST:+$(cd "$AGAINST" && pwd)/kolvanto-window-probe}
read -r -a settings <<<"${SETTINGS:-}"

source "$root/tests/support/script_helpers.sh"

bare=$work/bare_webkit_window
# shellcheck disable=SC2046
gcc -O2 -o "$bare" "$root/bench/bare_webkit_window.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

export HOME=$work/home
mkdir -p "$HOME" "$work/household"
(cd "$root" && npx vite-node bench/window_household.ts "$work/household") >"$work/household.log"
echo "household: $(cat "$work/household.log"), $(du -h "$work/household"/*/budget_familial.db | cut -f1) database"
node - "$build/ui-dist" <<'EOF'
const { readdirSync, readFileSync, statSync } = require('fs');
const { join } = require('path');
const { brotliCompressSync, constants } = require('zlib');
const files = (folder) => readdirSync(folder).flatMap((name) => (statSync(join(folder, name)).isDirectory() ? files(join(folder, name)) : [join(folder, name)]));
let raw = 0, compressed = 0, count = 0;
for (const file of files(process.argv[2])) {
  const bytes = readFileSync(file);
  raw += bytes.length;
  compressed += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  count += 1;
}
console.log(`page: ${count} files, ${(raw / 1024).toFixed(0)} KiB, ${(compressed / 1024).toFixed(0)} KiB with Brotli`);
EOF

# Ahead of whatever else the machine runs, the same for both (root only).
prio=()
[ "$(id -u)" != 0 ] || prio=(nice -n -10)

start_xvfb "${prio[@]}"

descendants() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do descendants "$child"; done
}
# "total ui web network" PSS in KiB over the process tree of $1.
tree_pss() {
  local ui=0 web=0 net=0 other=0 pid kib
  for pid in $(descendants "$1"); do
    kib=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    case $(cat "/proc/$pid/comm" 2>/dev/null) in
      WebKitWebProces) web=$((web + kib)) ;;
      WebKitNetworkPr) net=$((net + kib)) ;;
      *) if [ "$pid" = "$1" ]; then ui=$kib; else other=$((other + kib)); fi ;;
    esac
  done
  echo "$((ui + web + net + other)) $ui $web $net"
}
# "total ui web" user + system CPU milliseconds over the process tree of $1.
tree_cpu() {
  local ticks=0 ui=0 web=0 pid t
  for pid in $(descendants "$1"); do
    t=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
    ticks=$((ticks + t))
    [ "$pid" != "$1" ] || ui=$t
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != WebKitWebProces ] || web=$((web + t))
  done
  local hz
  hz=$(getconf CLK_TCK)
  echo "$((ticks * 1000 / hz)) $((ui * 1000 / hz)) $((web * 1000 / hz))"
}

# Prefixes each line with the wall-clock time at which it arrived.
stamp() {
  local line
  while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done
}

# One cold start of the program ("program") or of the floor ("floor"); prints
# kind startup_ms navigation_ms loaded_ms dashboard_ms cpu_ms cpu_ui cpu_web pss_total ui web network (KiB).
one_start() {
  local kind=$1 run=$work/run$RANDOM
  mkdir -p "$run/config"
  local command=("$bare")
  if [ "$kind" != floor ]; then
    cp -r "$work/household/." "$run/config/"
    command=("$probe" "${settings[@]}" --stay --script "$root/bench/window_dashboard.js")
    [ "$kind" != before ] || command[0]=$before
  fi
  # The web view's caches (and fontconfig's) stay from run to run, as on a user's machine.
  mkdir -p "$work/cache-$kind"
  {
    XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$work/cache-$kind \
      "${prio[@]}" bash -c 'echo "$$ $EPOCHREALTIME" >"$1"; shift; exec "$@"' start "$run/start" "${command[@]}" 2>"$run/err" | stamp >"$run/out"
  } &
  local job=$!
  until [ -s "$run/start" ]; do sleep 0.01; done
  local pid started
  read -r pid started <"$run/start"
  local deadline=$((SECONDS + 60))
  until grep -qs ' result \| error ' "$run/out"; do
    ((SECONDS < deadline)) || { echo "no answer from $kind: $(cat "$run/out" "$run/err")" >&2; exit 1; }
    sleep 0.02
  done
  local cpu
  cpu=$(tree_cpu "$pid")
  grep -q ' result ' "$run/out" || { echo "$kind failed: $(cat "$run/out")" >&2; exit 1; }
  sleep "$settle"
  local pss
  pss=$(tree_pss "$pid")
  kill -TERM "$pid"
  wait "$job" || true
  awk -v kind="$kind" -v started="$started" -v cpu="$cpu" -v pss="$pss" '
    / result / {
      answered = $1; json = $0; sub(/^[^{]*/, "", json)
      n = split(json, parts, /[{},:"]+/)
      for (i = 2; i < n; i += 2) value[parts[i]] = parts[i + 1]
      navigation = value["origin"] / 1000 - started
      printf "%s %.1f %.1f %.1f %.1f %s %s\n", kind, (answered - started) * 1000, navigation * 1000,
        navigation * 1000 + value["loaded"], navigation * 1000 + value["dashboard"], cpu, pss
    }' "$run/out"
  rm -rf "$run"
}

samples=$work/samples
kinds=(floor program ${before:+before})
for kind in "${kinds[@]}"; do one_start "$kind" >/dev/null; done # fills the caches
for i in $(seq "$runs"); do
  # Each goes first in turn, so none always follows another.
  for j in "${!kinds[@]}"; do one_start "${kinds[$(((i + j) % ${#kinds[@]}))]}" >>"$samples"; done
done

[ -z "${SAMPLES:-}" ] || cp "$samples" "$SAMPLES"
node - "$samples" "$runs" <<'EOF'
const [file, runs] = process.argv.slice(2);
const rows = require('fs').readFileSync(file, 'utf8').trim().split('\n').map((line) => line.split(' '));
// From the navigation to the first frame: the part the page's own start-up decides.
for (const row of rows) row.push(String(row[1] - row[2]));
const column = (kind, index) => rows.filter((r) => r[0] === kind).map((r) => Number(r[index])).sort((a, b) => a - b);
const median = (v) => (v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2);
const figure = (kind, index, scale, digits) => {
  const v = column(kind, index).map((x) => x * scale);
  return { median: median(v), text: `${median(v).toFixed(digits).padStart(8)}  (${v[0].toFixed(digits)}–${v[v.length - 1].toFixed(digits)})` };
};
const lines = [
  ['start-up to first frame (ms)', 1, 1, 0],
  ['  page navigation begins (ms)', 2, 1, 0],
  ['  navigation to first frame (ms)', 12, 1, 0],
  ['  page loaded (ms)', 3, 1, 0],
  ['  dashboard filled (ms)', 4, 1, 0],
  ['CPU to first frame (ms)', 5, 1, 0],
  ['  UI process (ms)', 6, 1, 0],
  ['  web process (ms)', 7, 1, 0],
  ['PSS, all processes (MiB)', 8, 1 / 1024, 1],
  ['  UI process (MiB)', 9, 1 / 1024, 1],
  ['  web process (MiB)', 10, 1 / 1024, 1],
  ['  network process (MiB)', 11, 1 / 1024, 1],
];
console.log(`${runs} runs each, alternating; median (min–max)${process.env.SETTINGS ? `; program started with ${process.env.SETTINGS}` : ''}`);
console.log(`${''.padEnd(32)}${'program'.padStart(24)}${'floor'.padStart(24)}${'program/floor'.padStart(15)}`);
for (const [label, index, scale, digits] of lines) {
  const program = figure('program', index, scale, digits);
  if (index === 4) {
    console.log(`${label.padEnd(32)}${program.text.padStart(24)}${'—'.padStart(24)}`);
    continue;
  }
  const floor = figure('floor', index, scale, digits);
  const ratio = floor.median ? `${((100 * program.median) / floor.median).toFixed(0)} %` : '';
  console.log(`${label.padEnd(32)}${program.text.padStart(24)}${floor.text.padStart(24)}${ratio.padStart(15)}`);
}
if (rows.some((r) => r[0] === 'before')) {
  const floor = figure('floor', 1, 1, 0).median;
  for (const [label, index, scale, digits] of lines.filter(([, index]) => [1, 2, 12, 4, 5, 8].includes(index))) {
    const before = figure('before', index, scale, digits);
    const ratio = index === 1 ? `${((100 * before.median) / floor).toFixed(0)} %` : '';
    console.log(`${`before: ${label.trim()}`.padEnd(32)}${before.text.padStart(24)}${''.padStart(24)}${ratio.padStart(15)}`);
  }
}
console.log('target: start-up within 115 % and PSS within 110 % of the floor');
EOF
