#!/usr/bin/env bash
# A backup and a restore of a twenty-year household in Chromium, each split into the page's own
# work and its waits for the host; then the host's safety copies on the same size of household:
# making one, the day's copy at start-up, the list, and a restore of one (copy first).
#   bench/backup_restore.sh   YEARS=20 RUNS=5 by default; PROFILE=1 lists the page's heaviest functions
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[[ -n "${KOLVANTO_NO_BUILD:-}" ]] || scripts/build.sh >/dev/null
exec npx vite-node bench/backup_restore.ts
