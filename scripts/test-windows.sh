#!/usr/bin/env bash
# Cross-builds the Windows module and checks it without Windows:
#  1. the file read back: PE header, exports, version and manifest resources;
#  2. a Windows program of our own (tests/windows/ModuleCheck.cpp) loads it under wine, with no
#     display, and checks what a VST3 host sees, processes audio and restores a saved state.
# Environment: WINDOWS_BUILD_DIR (default build/windows), JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${WINDOWS_BUILD_DIR:-build/windows}
started=$SECONDS

scripts/build-windows.sh -DTARVIC_BUILD_MODULE_CHECK=ON
build_dir=$(cd "$build_dir" && pwd)
module=$build_dir/Tarvic.vst3/Contents/x86_64-win/Tarvic.vst3

status=0
python3 tests/windows/check_module_file.py "$module" || status=1

# A fresh wine prefix inside the build directory; nothing is kept outside the build tree.
export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
wineboot --init > /dev/null 2>&1
wineserver --wait

wine "$build_dir/TarvicModuleCheck.exe" "Z:${module//\//\\}" || status=1
wineserver --wait

if [ $status -eq 0 ]; then
    echo "Windows module: all checks passed ($((SECONDS - started)) s)"
else
    echo "Windows module: CHECKS FAILED ($((SECONDS - started)) s)"
fi
exit $status
