#!/usr/bin/env bash
# Builds the plug-in with its unit and host tests on JUCE 8.0.6 (Debian's source package, fetched
# and patched by scripts/fetch-juce8.sh) in a build tree of its own, Debug as in the main run, and
# runs every test through CTest under Xvfb.
# Environment: JUCE8_BUILD_DIR (default build/juce8/tests), JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${JUCE8_BUILD_DIR:-build/juce8/tests}
jobs=${JOBS:-$(nproc)}
started=$SECONDS

juce_dir=$(scripts/fetch-juce8.sh | tail -n 1)

# JUCE builds its juceaide while configuring; the parallel level lets that use every core too.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
    -DTARVIC_JUCE_DIR="$juce_dir" -DTARVIC_BUILD_TESTS=ON
cmake --build "$build_dir" -j "$jobs"

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" \
    || status=$?

echo "JUCE 8.0.6 build and tests: $([ $status -eq 0 ] && echo passed || echo FAILED) ($((SECONDS - started)) s)"
exit $status
