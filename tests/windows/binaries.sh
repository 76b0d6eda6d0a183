#!/usr/bin/env bash
# What Windows reads from the programs before running them:
#  - the imports: linked statically, each may import only DLLs that every Windows 10 and 11
#    carries (not a MinGW runtime such as libstdc++-6.dll or libwinpthread-1.dll);
#  - the version block, with the project's version and product name;
#  - the manifest: common controls 6, per-monitor DPI awareness, UTF-8 code page;
#  - the icon, in six sizes up to 256 pixels.
#
#   tests/windows/binaries.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
version=$(sed -n 's/^project(Kolvanto VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
allowed=' advapi32.dll bcrypt.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll ws2_32.dll '
status=0
fail() {
  echo "FAIL $*"
  status=1
}
for program in kolvanto.exe kolvanto-web.exe; do
  file=$build/$program
  imports=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || fail "$program: no import table found"
  for dll in $imports; do
    [[ $allowed == *" $dll "* ]] || fail "$program imports $dll, which Windows does not carry"
  done
  echo "$program imports: $(echo $imports)"

  wide=$(x86_64-w64-mingw32-strings -el "$file")
  for entry in ProductName Kolvanto FileVersion "$version" "$program"; do
    grep -qxF "$entry" <<<"$wide" || fail "$program: the version block lacks \"$entry\""
  done
  narrow=$(x86_64-w64-mingw32-strings -n 8 "$file")
  for setting in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'PerMonitorV2' '>UTF-8</activeCodePage>'; do
    grep -qF "$setting" <<<"$narrow" || fail "$program: the manifest lacks $setting"
  done
done
# An icon file: a count at byte 4, then one 16-byte entry per image whose first byte is the
# width (0 meaning 256).
icon=$build/kolvanto.ico
count=$(od -An -t u2 -j 4 -N 2 "$icon" | tr -d ' ')
widths=$(for ((i = 0; i < count; i++)); do od -An -t u1 -j $((6 + 16 * i)) -N 1 "$icon"; done | tr -d ' ' | sed 's/^0$/256/' | sort -n | xargs)
[ "$widths" = "16 24 32 48 64 256" ] || fail "the icon holds the sizes \"$widths\", not 16 to 256 in six"
echo "icon sizes: $widths"
exit $status
