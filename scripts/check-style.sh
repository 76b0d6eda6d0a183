#!/usr/bin/env bash
# Fails when the sources stray from the style the tools keep: clang-format and clang-tidy for the
# host (clang-tidy reads build/compile_commands.json, so build first), eslint and prettier for
# the page. `npm run format` rewrites what clang-format and prettier would change.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
build_dir=${KOLVANTO_BUILD:-build}

echo "-- clang-format"
git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' |
  xargs -0 clang-format --dry-run --Werror

echo "-- clang-tidy (the host's sources this build compiles)"
# Two at a time: clang-tidy parses each file whole, and the machine has two cores. Its count of
# the libraries' own warnings, which it does not show, is left out.
python3 - "$build_dir/compile_commands.json" <<'PY' |
import json, os, sys
root = os.getcwd() + "/src/"
files = sorted({entry["file"] for entry in json.load(open(sys.argv[1])) if entry["file"].startswith(root)})
sys.stdout.write("".join(name + "\0" for name in files))
PY
  xargs -0 -P2 -n4 clang-tidy -p "$build_dir" --quiet 2>&1 | { grep -v '^[0-9]* warnings\? generated\.$' || true; }

echo "-- eslint"
npx eslint --max-warnings=0 .

echo "-- prettier"
npx prettier --check --log-level warn .
