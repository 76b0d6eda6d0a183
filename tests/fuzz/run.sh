#!/usr/bin/env bash
# Builds the bridge fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz and runs it for a bounded time over the seeds, then prints the number of
# executions and of crashes. FUZZ_SECONDS sets the time (default 60). A crash leaves its input
# in build-fuzz/fuzz-artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build_dir=$root/${KOLVANTO_FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

mkdir -p "$build_dir"
(
  flock 9
  cmake -S . -B "$build_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVANTO_FUZZ=ON >/dev/null
  cmake --build "$build_dir" --target kolvanto_bridge_fuzz -j"$(nproc)" >/dev/null
) 9>"$build_dir/.build.lock"

work=$(mktemp -d "${TMPDIR:-/tmp}/kolvanto-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
large=$work/large
mkdir -p "$corpus" "$large" "$build_dir/fuzz-artifacts"
cp tests/fuzz/seeds/* "$corpus/"
# Inputs too large to keep in the tree or to mutate quickly, each run once before the fuzzing:
# 100 000 levels of nesting, as the body and as a value, and a long text value.
deep=$(head -c 100000 /dev/zero | tr '\0' '[')
deep_end=$(head -c 100000 /dev/zero | tr '\0' ']')
printf '%s1%s' "$deep" "$deep_end" >"$large/deep_body"
printf '{"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT ?","values":[%s1%s]}}' \
  "$deep" "$deep_end" >"$large/deep_value"
printf '%s' "$deep" >"$large/deep_unclosed"
printf '{"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO settings (key, value) VALUES (?, ?)","values":["note","%s"]}}' \
  "$(head -c 200000 /dev/zero | tr '\0' 'x')" >"$large/long_text"

# The target's temporary data folder goes into the run's folder; so would any file a fuzzed
# statement manages to write.
cd "$work"
export TMPDIR=$work ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
fuzz=("$build_dir/kolvanto_bridge_fuzz" -timeout=25 -rss_limit_mb=2560 -artifact_prefix="$build_dir/fuzz-artifacts/")
status=0
"${fuzz[@]}" "$large"/* >"$work/large.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  "${fuzz[@]}" -max_total_time="$seconds" -max_len=8192 -dict="$root/tests/fuzz/bridge.dict" -print_final_stats=1 \
    "$corpus" >"$work/log" 2>&1 || status=$?
fi

large_runs=$(ls "$large" | wc -l)
fuzzed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" 2>/dev/null | tail -1)
executions=$((large_runs + ${fuzzed:-0}))
if [ "$status" -ne 0 ]; then
  tail -60 "$work/large.log" "$work/log" 2>/dev/null || true
  echo "bridge fuzz: $executions executions; crash (status $status), inputs in $build_dir/fuzz-artifacts/"
  exit 1
fi
grep -E '^#[0-9]+ *DONE' "$work/log" || true
echo "bridge fuzz: $executions executions in ${seconds} s, 0 crashes"
