#!/usr/bin/env bash
# Builds the state-restore fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in a build tree of its own and runs it for a bounded time from the checked-in seed corpus.
# A crash, leak or failed check stops the run and leaves the input as crash-* / leak-* in the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh clang-14 libclang-rt-14-dev

build_dir=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-120}
# A fixed seed and number of runs make a CI run repeatable: the same sources give the same inputs,
# so a red run is a finding that reproduces, not luck. FUZZ_SEED=0 picks a random seed for
# exploring by hand; the time limit stays as a cap on slow machines.
seed=${FUZZ_SEED:-1}
runs=${FUZZ_RUNS:-60000}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DTARVIC_BUILD_FUZZER=ON
cmake --build "$build_dir" --target TarvicStateFuzzer -j "$jobs"

# New inputs go to a working corpus in the build tree; the checked-in seeds are only read.
work_corpus="$build_dir/corpus"
mkdir -p "$work_corpus"

log="$build_dir/fuzz.log"
echo "Fuzzing setStateInformation: seed $seed, $runs runs, at most $seconds s (log: $log)"

if "$build_dir/tests/fuzz/TarvicStateFuzzer" "$work_corpus" tests/fuzz/corpus \
        -dict=tests/fuzz/state.dict -seed="$seed" -runs="$runs" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$build_dir/" -print_final_stats=1 > "$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs" "$log" || true
    echo "Fuzzer: no crash, leak or failed check"
else
    tail -n 60 "$log"
    echo "Fuzzer: FAILED (see $log and $build_dir/crash-* / leak-*)"
    exit 1
fi
