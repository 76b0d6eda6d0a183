# Sourced by the shell tests and benches: a scratch folder removed on exit, background
# processes stopped on exit, and small waiting and checking helpers.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # A helper process of the program (WebKit's) may still write its last files here as it ends.
  for _ in 1 2 3 4 5; do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.2
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Migrations recorded as applied in the database file $1 (0 while it cannot be read).
ledger_rows() {
  sqlite3 "$1" "SELECT COUNT(*) FROM migration_ledger WHERE success" 2>/dev/null || echo 0
}

# Starts a private X server (run through the command prefix given, if any), stopped on exit,
# and exports its DISPLAY.
start_xvfb() {
  exec 8<> <(:)
  "$@" Xvfb -displayfd 8 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local display
  read -r -t 10 display <&8 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$display
}

# Prints the X id of a window titled $1 and $2 (WIDTHxHEIGHT) large, if there is one. GDK names
# its short-lived helper windows after the program too, and one may come and go while the
# program's own window is made: the size tells them apart.
window_of_size() {
  xwininfo -root -tree | awk -v title="\"$1\":" -v size=" $2+" 'index($0, title) && index($0, size) { print $1; exit }'
}
