#!/usr/bin/env bash
# Builds the knob generator and redraws resources/knob.png with it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${BUILD_DIR:-build/knobgen}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARVIC_BUILD_KNOB_GENERATOR=ON
cmake --build "$build_dir" --target TarvicKnobGenerator -j "$(nproc)"

"$build_dir/scripts/knobgen/TarvicKnobGenerator_artefacts/Release/TarvicKnobGenerator" resources/knob.png
echo "Wrote resources/knob.png"
