#!/usr/bin/env bash
# Builds the state-restore fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in a build tree of its own and runs each for a bounded time from its checked-in seed corpus: one
# calls the plug-in's restore directly, the other loads the built module, instrumented the same
# way, and calls what a host calls. A crash, leak, hang or failed check stops that fuzzer's run and
# leaves the input as <fuzzer>-crash-* (-leak-*, -timeout-*) in the build tree.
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
cmake --build "$build_dir" --target TarvicStateFuzzer TarvicVst3StateFuzzer -j "$jobs"

# fuzz <target> <what it fuzzes> <seed corpus>
# New inputs go to a working corpus in the build tree; the checked-in seeds are only read.
fuzz()
{
    local target=$1 what=$2 seeds=$3
    local work_corpus="$build_dir/corpus-$target" log="$build_dir/$target.log"
    mkdir -p "$work_corpus"

    echo "Fuzzing $what: seed $seed, $runs runs, at most $seconds s (log: $log)"

    if "$build_dir/tests/fuzz/$target" "$work_corpus" "$seeds" \
            -dict=tests/fuzz/state.dict -seed="$seed" -runs="$runs" -max_len=4096 -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -artifact_prefix="$build_dir/$target-" -print_final_stats=1 > "$log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs" "$log" || true
        echo "$target: no crash, leak or failed check"
    else
        tail -n 60 "$log"
        echo "$target: FAILED (see $log and $build_dir/$target-crash-* / -leak-* / -timeout-*)"
        return 1
    fi
}

status=0
# The plug-in's own restore, setStateInformation, called directly.
fuzz TarvicStateFuzzer "setStateInformation" tests/fuzz/corpus || status=1
# What a host calls: IComponent::setState of the built module, the framework's VST3 wrapper
# (which reads its own trailer off the end of the state) in front of the plug-in's restore.
fuzz TarvicVst3StateFuzzer "the module's IComponent::setState" tests/fuzz/vst3-corpus || status=1
exit $status
