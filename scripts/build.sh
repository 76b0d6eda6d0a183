#!/usr/bin/env bash
# Builds the page and both executables into ${KOLVANTO_BUILD:-build}, with the tests, benches'
# programs and tools. KOLVANTO_TARGETS (names of CMake targets, space-separated) builds only
# those and what they need; KOLVANTO_UNITY_BUILD=ON compiles the core in a few large units (a
# quicker first build, used by scripts/start.sh). Several shells may call it at once; a lock keeps
# their builds from interleaving.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
build_dir=${KOLVANTO_BUILD:-build}
mkdir -p "$build_dir"
exec 9>"$build_dir/.build.lock"
flock 9
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${KOLVANTO_BUILD_TYPE:-RelWithDebInfo}" \
  -DKOLVANTO_UNITY_BUILD="${KOLVANTO_UNITY_BUILD:-OFF}" "$@" >/dev/null
read -r -a targets <<<"${KOLVANTO_TARGETS:-}"
cmake --build "$build_dir" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}
