#!/usr/bin/env bash
# Prepares a Wine prefix for the Windows tests and prints its folder (sourced values: none).
#
#   tests/windows/prefix.sh [FOLDER]     FOLDER defaults to .cache/wine-prefix
#
# Its roaming application-data folder is redirected, the way Windows' folder redirection does
# it, to the path held by the variable KOLVANTO_TEST_ROAMING (a REG_EXPAND_SZ value), so each
# test host gets a data folder of its own while the program asks Windows for the known folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
prefix=$(realpath -m "${1:-.cache/wine-prefix}")
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko (nothing here is .NET or an embedded Internet Explorer), and no hand-over
# of addresses to this machine's own browser.
export WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
if [ ! -f "$prefix/.kolvanto-ready" ]; then
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v AppData /t REG_EXPAND_SZ /d '%KOLVANTO_TEST_ROAMING%' /f >/dev/null 2>&1
  wineserver --wait
  touch "$prefix/.kolvanto-ready"
fi
echo "$prefix"
