#!/usr/bin/env bash
# The Debian package from a built tree: it holds exactly the two programs, the desktop entry, the
# AppStream metainfo and the icon, declares the libraries the programs link and the page's font, and the program installed from it starts
# under a private Xvfb, creates and migrates its database, and ends with status 0 on SIGTERM.
#
#   tests/packaging/deb_install.sh [build folder]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app_id=$(sed -n 's/^KOLVANTO_APP_ID:STRING=//p' "$build/CMakeCache.txt")

source "$root/tests/support/script_helpers.sh"

# --- the package ------------------------------------------------------------------------
# cpack first brings the build up to date; the lock of scripts/build.sh keeps it from racing a build.
(cd "$build" && flock .build.lock cpack --config CPackConfig.cmake -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
packages=("$work"/cpack/kolvanto_*.deb)
[ ${#packages[@]} = 1 ] && [ -f "${packages[0]}" ] || fail "expected one kolvanto_*.deb, found: $(ls "$work/cpack")"
deb=${packages[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kolvanto_1.4.0_$arch.deb" ] || fail "package file is $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kolvanto ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.4.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
depended=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libsqlite3-0 libssl3 libbrotli1 libc6 libstdc++6 fonts-inter; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
# The program runs here below, so every package it depends on must be one that is installed.
while read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    fail "Depends names $package, which is not an installed package"
done <<<"$depended"
echo "ok: $(basename "$deb"), Depends: $depends"

expected=$(printf '%s\n' \
  ./usr/bin/kolvanto \
  ./usr/bin/kolvanto-web \
  "./usr/share/applications/$app_id.desktop" \
  "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" | sort)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$actual" = "$expected" ] || fail "package files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
echo "ok: files $(tr '\n' ' ' <<<"$actual")"

# --- unpacked into a private root -------------------------------------------------------
dest=$work/root
dpkg-deb -x "$deb" "$dest"
entry=$dest/usr/share/applications/$app_id.desktop
icon=$dest/usr/share/icons/hicolor/scalable/apps/$app_id.svg
validation=$(desktop-file-validate "$entry" 2>&1) || fail "desktop entry: $validation"
[ -z "$validation" ] || fail "desktop entry warnings: $validation"
entry_key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(entry_key Exec)" = kolvanto ] || fail "Exec=$(entry_key Exec)"
[ "$(entry_key Icon)" = "$app_id" ] || fail "Icon=$(entry_key Icon), expected the icon's name $app_id"
[ "$(entry_key StartupWMClass)" = "$app_id" ] || fail "StartupWMClass=$(entry_key StartupWMClass)"
cmp -s "$icon" "$root/ui/public/icon.svg" || fail "icon differs from ui/public/icon.svg"
for program in kolvanto kolvanto-web; do
  [ -x "$dest/usr/bin/$program" ] || fail "$program is not executable"
  file "$dest/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped: $(file "$dest/usr/bin/$program")"
done
echo "ok: desktop entry valid, Exec=kolvanto Icon=StartupWMClass=$app_id, icon in hicolor"

metainfo=$dest/usr/share/metainfo/$app_id.metainfo.xml
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "metainfo: $validation"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $app_id.desktop"
grep -qF "<release version=\"$(field Version)\"" "$metainfo" || fail "metainfo names no release $(field Version)"
echo "ok: AppStream metainfo valid for $app_id"

# --- the installed program under a private X server -------------------------------------
start_xvfb
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
database=$XDG_CONFIG_HOME/$app_id/budget_familial.db

"$dest/usr/bin/kolvanto" >"$work/kolvanto.out" 2>&1 &
app=$!
pids+=($app)
wait_for 60 test -f "$database" || fail "no database file at $database: $(cat "$work/kolvanto.out")"
# Polled through a function: written inline, the count would be read once, before the wait.
migrated() { [ "$(ledger_rows "$database")" = 4 ]; }
wait_for 30 migrated || fail "migration ledger has $(ledger_rows "$database") rows"
echo "ok: installed kolvanto created $database with 4 migrations"

# The database is opened while the window is made: the window may come a little after it.
kolvanto_window() { [ -n "$(window_of_size Kolvanto 1280x800)" ]; }
wait_for 30 kolvanto_window || fail "no 1280x800 window titled Kolvanto"
wm_class=$(xprop -id "$(window_of_size Kolvanto 1280x800)" WM_CLASS)
[[ $wm_class == *"= \"$app_id\", "* ]] || fail "window's $wm_class does not match StartupWMClass=$app_id"
echo "ok: $wm_class"

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "installed kolvanto ended with status $status after SIGTERM"
echo "ok: closed with status 0"
echo "package test passed"
