#!/usr/bin/env bash
# Rewrites the sources in the style scripts/check-style.sh checks: prettier for the page,
# clang-format for the host, its tests, benches and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
npx prettier --write --log-level warn .
git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' | xargs -0 clang-format -i
