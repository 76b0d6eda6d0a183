#!/usr/bin/env bash
# Builds the host's core and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs them; the first finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KOLVANTO_ASAN_BUILD:-build-asan}
mkdir -p "$build_dir"
exec 9>"$build_dir/.build.lock"
flock 9
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DKOLVANTO_SANITIZE=ON >/dev/null
cmake --build "$build_dir" --target kolvanto_core_tests -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$build_dir/kolvanto_core_tests" --gtest_brief=1
