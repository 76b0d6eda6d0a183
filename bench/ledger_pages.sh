#!/usr/bin/env bash
# Loads of the incomes, bank, budgets and members pages on a ten-year household (needs build/kolvanto-web).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[ -x build/kolvanto-web ] || scripts/build.sh
exec npx vite-node bench/ledger_pages.ts
