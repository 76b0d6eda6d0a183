#!/usr/bin/env bash
# Dashboard per period, backup and restore times and backup size on 10- and 20-year households.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[[ -x build/kolvanto-web ]] || scripts/build.sh
exec npx vite-node bench/summaries.ts
