#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in (Release) and installs Tarvic.vst3 into ~/.vst3.
# JUCE=8 builds it on JUCE 8.0.6 (fetched and patched once by scripts/fetch-juce8.sh) instead of
# Debian's JUCE 7.0.5.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

framework=()
default_dir=build/release

if [ "${JUCE:-7}" = 8 ]; then
    framework=(-DTARVIC_JUCE_DIR="$(scripts/fetch-juce8.sh | tail -n 1)")
    default_dir=build/juce8/release
fi

build_dir=${BUILD_DIR:-$default_dir}
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${framework[@]}"
cmake --build "$build_dir" --target Tarvic_VST3 -j "$(nproc)"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarvic.vst3"
cp -r "$build_dir/Tarvic_artefacts/Release/VST3/Tarvic.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tarvic.vst3"
