#!/usr/bin/env bash
# Start-up time and memory of the desktop window under Xvfb for the web view settings that
# kolvanto chooses between: hardware acceleration (never / always) and the cache model
# (document viewer / web browser). For each, several cold starts of the window probe:
#   loaded  milliseconds from process start to the page's first load
#   memory  proportional set size (PSS) of the program and its web processes, 2 s after load
#
#   bench/bridge_window_settings.sh [runs]      (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
[ -n "${KOLVANTO_NO_BUILD:-}" ] || "$root/scripts/build.sh" >/dev/null
build=$root/${KOLVANTO_BUILD:-build}

source "$root/tests/support/script_helpers.sh"

start_xvfb

# PSS in KiB of a process and all its descendants.
tree_pss() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
descendants() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do descendants "$child"; done
}

one_start() {
  local run_dir=$work/run$RANDOM
  mkdir -p "$run_dir/config" "$run_dir/cache"
  XDG_CONFIG_HOME=$run_dir/config XDG_CACHE_HOME=$run_dir/cache \
    "$build/kolvanto-window-probe" --stay "$@" >"$run_dir/out" 2>/dev/null &
  local pid=$!
  until grep -qs '^loaded ' "$run_dir/out"; do sleep 0.05; done
  sleep 2
  echo "$(awk '/^loaded / { print $2 }' "$run_dir/out") $(tree_pss "$pid")"
  kill -TERM "$pid"
  wait "$pid" || true
}

printf '%-32s %12s %14s\n' "settings" "loaded (ms)" "memory (MiB)"
for variant in "" "--browser-cache" "--gpu" "--gpu --browser-cache"; do
  label="acceleration $([[ $variant == *--gpu* ]] && echo always || echo never)"
  label+=", $([[ $variant == *--browser-cache* ]] && echo browser || echo viewer) cache"
  one_start $variant >/dev/null  # warms the file cache
  samples=$work/samples
  : >"$samples"
  for _ in $(seq "$runs"); do one_start $variant >>"$samples"; done
  sort -n "$samples" | awk -v label="$label" '
    { loaded[NR] = $1; pss += $2 }
    END { printf "%-32s %12d %14.1f\n", label, loaded[int((NR + 1) / 2)], pss / NR / 1024 }'
done
echo "(median load time, mean memory; $runs runs each)"
