#!/usr/bin/env bash
# The Windows programs are linked statically: each may import only DLLs that every Windows 10
# and 11 carries. Fails on any other (a MinGW runtime such as libstdc++-6.dll or
# libwinpthread-1.dll, or a library's DLL).
#
#   tests/windows/imports.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
allowed=' advapi32.dll bcrypt.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll ws2_32.dll '
status=0
for program in kolvanto.exe kolvanto-web.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$build/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || { echo "FAIL $program: no import table found"; status=1; continue; }
  for dll in $imports; do
    if [[ $allowed != *" $dll "* ]]; then
      echo "FAIL $program imports $dll, which Windows does not carry"
      status=1
    fi
  done
  echo "$program imports: $(echo $imports)"
done
exit $status
