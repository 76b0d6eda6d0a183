#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host's (ctest: unit tests, the
# browser edition's access rules, the desktop smoke test under Xvfb), the page's unit and data
# tests against a real kolvanto-web, and the end-to-end tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/env.sh

scripts/build.sh

echo "== host tests (ctest)"
ctest --test-dir build --output-on-failure -j2

echo "== page type check"
npx tsc --noEmit -p .

echo "== page unit and data tests (vitest)"
npx vitest run

echo "== end-to-end tests (Chromium)"
npx vitest run --config vitest.e2e.config.ts

echo "== fault tests (kills, cut-short restores, two copies, full disk and read-only folder)"
npx vitest run --config vitest.faults.config.ts
