#!/usr/bin/env bash
# The expenses page's loads and recordBankMovement on a ten-year household (needs build/kolvanto-web).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[ -x build/kolvanto-web ] || scripts/build.sh
exec npx vite-node bench/expenses_page.ts
