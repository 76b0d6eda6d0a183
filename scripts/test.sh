#!/usr/bin/env bash
# Installs what is missing, builds, checks the style, and runs every test: the host's (ctest:
# unit tests, the desktop smoke test under Xvfb, the Debian package installed and started), the
# host's tests again under ASan/UBSan, a bounded fuzzing run of the bridge, the page's unit and
# data tests against a real kolvanto-web, the end-to-end tests in Chromium, the fault tests, and
# the Windows edition cross-built and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/env.sh

scripts/build.sh

echo "== host tests (ctest)"
ctest --test-dir build --output-on-failure -j2

echo "== host tests under AddressSanitizer and UndefinedBehaviorSanitizer"
tests/sanitize.sh

echo "== bridge fuzzing (bounded)"
FUZZ_SECONDS=${FUZZ_SECONDS:-30} tests/fuzz/run.sh

echo "== style (clang-format, clang-tidy, eslint, prettier)"
scripts/check-style.sh

echo "== page type check"
npx tsc --noEmit -p .

echo "== page unit and data tests (vitest)"
npx vitest run

echo "== end-to-end tests (Chromium)"
npx vitest run --config vitest.e2e.config.ts

echo "== fault tests (kills, cut-short restores, two copies, full disk and read-only folder)"
npx vitest run --config vitest.faults.config.ts

echo "== Windows edition (mingw-w64 cross-build, tests under Wine, installer)"
tests/windows/run.sh
