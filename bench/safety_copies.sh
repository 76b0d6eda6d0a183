#!/usr/bin/env bash
# Safety copies on a twenty-year household: making one, the day's copy at start-up, listing and
# restoring one, against a real kolvanto-web.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[[ -x build/kolvanto-web ]] || scripts/build.sh
exec npx vite-node bench/safety_copies.ts
