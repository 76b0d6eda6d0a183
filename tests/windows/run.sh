#!/usr/bin/env bash
# The Windows edition's tests, run here under Wine (called by scripts/test.sh):
#   1. cross-build (scripts/build-windows.sh): both programs, the test programs, the installer, the zip;
#   2. the programs import only Windows' own DLLs;
#   3. the host's unit tests (kolvanto_windows_tests.exe);
#   4. the page's data tests against kolvanto-web.exe: the gateway (migrations, value mapping,
#      error texts), every page's data operations and backup and restore;
#   5. kolvanto.exe where it cannot create its window: the launch-failure text and status 101;
#   6. the installer, silently, then the installed programs (tests/windows/installer.sh).
# Prints how long each step took. KOLVANTO_WINDOWS_BUILD, KOLVANTO_WINDOWS_DEPS and
# KOLVANTO_WINE_PREFIX name other folders for the build, the libraries' sources and the prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/env.sh
build=${KOLVANTO_WINDOWS_BUILD:-build-win}
step_started=$(date +%s)
total_started=$step_started
took() {
  local now
  now=$(date +%s)
  echo "   ($1: $((now - step_started)) s)"
  step_started=$now
}

echo "-- cross-build"
scripts/build-windows.sh all kolvanto_windows_tests fake_msedge installer windows_zip
ls -l "$build"/kolvanto.exe "$build"/kolvanto-web.exe "$build"/kolvanto-*-setup.exe "$build"/kolvanto-*-windows-x64.zip
took build

echo "-- imports, version block, manifest and icon"
tests/windows/binaries.sh "$build"
took binaries

export WINEPREFIX
WINEPREFIX=$(tests/windows/prefix.sh "${KOLVANTO_WINE_PREFIX:-.cache/wine-prefix}")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
took "Wine prefix"

echo "-- host unit tests under Wine"
wine "$build/kolvanto_windows_tests.exe" --gtest_brief=1
took "unit tests"

echo "-- page data tests against kolvanto-web.exe under Wine"
KOLVANTO_WEB="$build/kolvanto-web.exe" npx vitest run \
  tests/ui/gateway.test.ts tests/ui/income.test.ts tests/ui/banks.test.ts tests/ui/budgets.test.ts \
  tests/ui/members.test.ts tests/ui/expenses.test.ts tests/ui/movements.test.ts tests/ui/settings.test.ts \
  tests/ui/dashboard.test.ts tests/ui/report.test.ts tests/ui/trends.test.ts tests/ui/shell.test.ts \
  tests/ui/backup.test.ts
took "data tests"
wineserver -k 2>/dev/null || true

# Without a display Wine can create no window, so kolvanto.exe cannot start: it must say so on
# its error stream and end with status 101 (the dialog cannot show either, and must not hang).
echo "-- launch failure"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 wine "$build/kolvanto.exe" >/dev/null 2>"$build/launch-failure.txt" || status=$?
[ "$status" -eq 101 ] || { echo "FAIL: kolvanto.exe ended with status $status, not 101"; exit 1; }
grep -q '^erreur de lancement Kolvanto: .' "$build/launch-failure.txt" ||
  { echo "FAIL: no launch-failure text: $(cat "$build/launch-failure.txt")"; exit 1; }
echo "kolvanto.exe without a display: status 101, $(head -1 "$build/launch-failure.txt")"
wineserver -k 2>/dev/null || true
took "launch failure"

echo "-- installer"
tests/windows/installer.sh "$build"
took installer
echo "   (Windows part in all: $(($(date +%s) - total_started)) s)"
