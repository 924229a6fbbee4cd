#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in (Release) and installs Tarvic.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build_dir=${BUILD_DIR:-build/release}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target Tarvic_VST3 -j "$(nproc)"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarvic.vst3"
cp -r "$build_dir/Tarvic_artefacts/Release/VST3/Tarvic.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tarvic.vst3"
