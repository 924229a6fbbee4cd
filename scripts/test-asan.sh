#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer
# in a build tree of their own (no host tests, no bundle) and runs them all under Xvfb: opening
# and closing editors, posted calls that outlive them, state restores. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${ASAN_BUILD_DIR:-build/asan}
jobs=${JOBS:-$(nproc)}
# GCC leaves float-cast-overflow (a NaN or an out-of-range float converted to an integer) out of
# "undefined": it is named on its own.
flags="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
    -DTARVIC_BUILD_TESTS=ON -DTARVIC_BUILD_HOST_TESTS=OFF \
    -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow"
cmake --build "$build_dir" --target TarvicTests -j "$jobs"

ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 ${ASAN_OPTIONS:-}" \
UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
