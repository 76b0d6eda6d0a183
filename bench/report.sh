#!/usr/bin/env bash
# A one-year report's load and PDF on a ten-year household, and the embedded page's size.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
[[ -x build/kolvanto-web ]] || scripts/build.sh
exec npx vite-node bench/report.ts
