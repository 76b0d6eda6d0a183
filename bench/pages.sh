#!/usr/bin/env bash
# Each page's loads, search keystrokes, saving and deleting an expense, a one-year report and its
# PDF, a backup and a restore on a twenty-year household in Chromium, beside their SQLite floors.
#   bench/pages.sh            YEARS=20 RUNS=7 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[[ -n "${KOLVANTO_NO_BUILD:-}" ]] || scripts/build.sh >/dev/null
exec npx vite-node bench/pages.ts
