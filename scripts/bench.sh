#!/usr/bin/env bash
# Sets up what is missing, builds the signal-path benchmark in Release and runs it; arguments go
# to Google Benchmark (for instance --benchmark_repetitions=5). Not part of the tests or of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${BUILD_DIR:-build/bench}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARVIC_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" --target TarvicBench -j "$(nproc)"

"$build_dir/bench/TarvicBench" "$@"
