#!/usr/bin/env bash
# Cross-builds the Windows module and checks it without Windows:
#  1. the file read back: PE header, exports, version and manifest resources;
#  2. a Windows program of our own (tests/windows/ModuleCheck.cpp) loads it under wine, with no
#     display, and checks what a VST3 host sees, processes audio and restores a saved state;
#  3. the same program opens the editor in a window of its own under wine on an Xvfb display and
#     checks its first paint, audio while it is open, and closing and reopening. The first paint
#     is kept as <build dir>/editor-wine.bmp.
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

# wine's processes end before xvfb-run stops the display they draw on.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'wine "$@"; result=$?; wineserver --wait; exit $result' sh \
    "$build_dir/TarvicModuleCheck.exe" --editor "Z:${module//\//\\}" "Z:${build_dir//\//\\}\\editor-wine.bmp" || status=1

if [ $status -eq 0 ]; then
    echo "Windows module: all checks passed ($((SECONDS - started)) s)"
else
    echo "Windows module: CHECKS FAILED ($((SECONDS - started)) s)"
fi
exit $status
