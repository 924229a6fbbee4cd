#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in with every test and runs them all through CTest.
# Tests that need a display get a virtual one from Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
build_dir=${BUILD_DIR:-build/tests}

# The benchmark is built too, so that it keeps compiling; it is run only by scripts/bench.sh.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTARVIC_BUILD_TESTS=ON -DTARVIC_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"

xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" \
    | tee "$build_dir/ctest.log"

# The plug-in and the same unit and host tests built on JUCE 8.0.6 (Debian's source package,
# fetched and patched once into build/juce8), in a tree of their own.
scripts/test-juce8.sh

# The Windows module: cross-built with MinGW in build/windows, read back, loaded under wine, and
# its editor opened in a window on an Xvfb display.
scripts/test-windows.sh

# The state test under ThreadSanitizer, then the state restore fuzzed under AddressSanitizer and
# UndefinedBehaviorSanitizer, through the plug-in's own restore and through the built module's
# IComponent::setState (60,000 runs each from a fixed seed, stopped after 120 s at most); each
# builds only what it runs, in a tree of its own.
scripts/test-tsan.sh
scripts/test-fuzz.sh

# The unit tests under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer: editors
# opened and closed with posted calls still pending, among the rest; a tree of its own as well.
scripts/test-asan.sh

# The main run's closing line again, last, so it is what a reader of the log sees at the end.
grep -E 'tests passed, [0-9]+ tests failed' "$build_dir/ctest.log"
