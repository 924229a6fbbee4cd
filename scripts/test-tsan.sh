#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer in a build tree of their own (no host tests, no
# bundle) and runs the test that saves and restores state while blocks are processed on another
# thread. Any data race that ThreadSanitizer reports fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${TSAN_BUILD_DIR:-build/tsan}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
    -DTARVIC_BUILD_TESTS=ON -DTARVIC_BUILD_HOST_TESTS=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build_dir" --target TarvicTests -j "$jobs"

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$build_dir" -R '^StateConcurrency\.' --output-on-failure
