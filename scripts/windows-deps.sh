#!/usr/bin/env bash
# Fetches the sources of the libraries that the Windows build compiles itself, from Debian's
# source packages: SQLite and Brotli (Debian ships them built for Linux only) and cpp-httplib
# (Debian's header is split from a Linux library). Unpacked once into .cache/windows-deps/
# (or $KOLVANTO_WINDOWS_DEPS); later runs find them there and do nothing.
#
# SQLite's source tree is turned into its single-file form (sqlite3.c, sqlite3.h) in
# .cache/windows-deps/sqlite3-amalgamation/, with SQLite's own tools (a C compiler and tclsh).
#
#   scripts/windows-deps.sh        prints the folder that holds the unpacked sources
set -euo pipefail
cd "$(dirname "$0")/.."
cache=$(realpath -m "${KOLVANTO_WINDOWS_DEPS:-.cache/windows-deps}")
packages=(sqlite3 brotli cpp-httplib)

unpacked() { compgen -G "$cache/$1-[0-9]*/" >/dev/null; }

missing=()
for package in "${packages[@]}"; do unpacked "$package" || missing+=("$package"); done
amalgamation=$cache/sqlite3-amalgamation

make_amalgamation() {
  [ -f "$amalgamation/sqlite3.c" ] && return
  local work=$cache/sqlite3-amalgamation-build source
  source=$(compgen -G "$cache/sqlite3-[0-9]*/" | head -1)
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && "$source/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$amalgamation.partial"
  cp "$work/sqlite3.c" "$work/sqlite3.h" "$amalgamation.partial/"
  mv "$amalgamation.partial" "$amalgamation"
  rm -rf "$work"
}

if ((${#missing[@]} == 0)); then
  make_amalgamation >&2
  echo "$cache"
  exit 0
fi

# apt-get source needs deb-src entries; add them for the archives this machine already uses.
if ! apt-cache showsrc sqlite3 2>/dev/null | grep -q '^Package:'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root once: the Windows build needs deb-src entries for apt-get source." >&2
    exit 1
  fi
  list=/etc/apt/sources.list.d/kolvanto-deb-src
  : >"$list.sources"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ "$file" = "$list.sources" ] && continue
    grep -q '^Types:.*\bdeb\b' "$file" || continue
    grep -q 'URIs:.*debian' "$file" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$file" >>"$list.sources"
    echo >>"$list.sources"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb\s+\S*debian' /etc/apt/sources.list | sed -e 's/^deb\s/deb-src /' >"$list.list" || true
  fi
  apt-get update -qq >&2
fi

source /etc/os-release
mkdir -p "$cache"
cd "$cache"
for package in "${missing[@]}"; do
  rm -rf "$package"-[0-9]* "$package"_*
  # Unpacking applies Debian's patches; the packed files are kept out of the cache. When the
  # newest version (a security update) cannot be fetched, the release's version serves.
  apt-get source -qq "$package" >&2 || apt-get source -qq "$package/$VERSION_CODENAME" >&2
  rm -f "$package"_*.tar.* "$package"_*.dsc
done
make_amalgamation >&2
echo "$cache"
