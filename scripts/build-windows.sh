#!/usr/bin/env bash
# Cross-builds the Windows edition into ${KOLVANTO_WINDOWS_BUILD:-build-win} with mingw-w64,
# after fetching the sources of its libraries (scripts/windows-deps.sh). Extra arguments are
# build targets (installer, windows_zip).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
deps=$(scripts/windows-deps.sh)
build_dir=${KOLVANTO_WINDOWS_BUILD:-build-win}
mkdir -p "$build_dir"
exec 9>"$build_dir/.build.lock"
flock 9
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKOLVANTO_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE="${KOLVANTO_BUILD_TYPE:-Release}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
