#!/usr/bin/env bash
# Cross-builds the 64-bit Windows module on Debian with MinGW-w64:
#   <build dir>/Tarvic.vst3/Contents/x86_64-win/Tarvic.vst3
#
# Debian's JUCE expects the system's zlib, libjpeg and libpng. zlib comes from libz-mingw-w64-dev;
# libjpeg-turbo and libpng have no MinGW package, so their Debian source packages are fetched with
# apt-get source (through an apt configuration of our own, /etc/apt stays untouched) and built as
# static MinGW libraries. Those are kept in the build directory, so later runs skip them.
#
# Extra arguments are passed on to CMake's configure step.
# Environment: WINDOWS_BUILD_DIR (default build/windows), JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

scripts/setup.sh \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev \
    dpkg-dev wine64 wine icoutils python3

build_dir=${WINDOWS_BUILD_DIR:-build/windows}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
jobs=${JOBS:-$(nproc)}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake

deps=$build_dir/deps
prefix=$deps/prefix

#-----------------------------------------------------------------------------------------------
# Debian source packages, fetched with a deb-src list derived from the system's own sources.
fetch_sources()
{
    local apt=$deps/apt
    rm -rf "$apt" "$deps/src"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"

    : > "$apt/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt/sources.list"
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done

    cat > "$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF

    export APT_CONFIG=$apt/apt.conf
    apt-get update -qq

    # The newest version first; the release's own version when the mirror lacks the newest one.
    local pkg
    for pkg in libjpeg-turbo libpng1.6; do
        (cd "$deps/src" && { apt-get source -qq "$pkg" ||
            { echo "($pkg: falling back to the release's version)"; apt-get source -qq -t bookworm "$pkg"; }; })
    done
    unset APT_CONFIG
}

build_image_libraries()
{
    local jpeg_src png_src
    jpeg_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
    png_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
    mkdir -p "$prefix/lib" "$prefix/include"

    # Only the static libraries and their headers: no programs, tests or installation.
    cmake -S "$jpeg_src" -B "$deps/jpeg-build" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF > /dev/null
    cmake --build "$deps/jpeg-build" -j "$jobs" --target jpeg-static > /dev/null
    cp "$deps/jpeg-build/libjpeg.a" "$prefix/lib/"
    cp "$deps/jpeg-build/jconfig.h" "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/"
    # JUCE's loader defines JPEG_INTERNALS, which needs the library's internal header as well.
    cp "$jpeg_src/jpegint.h" "$prefix/include/"

    cmake -S "$png_src" -B "$deps/png-build" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF > /dev/null
    cmake --build "$deps/png-build" -j "$jobs" --target png_static > /dev/null
    cp "$deps/png-build/libpng16.a" "$prefix/lib/"
    cp "$png_src"/{png.h,pngconf.h} "$deps/png-build/pnglibconf.h" "$prefix/include/"
}

if [ ! -f "$prefix/lib/libjpeg.a" ] || [ ! -f "$prefix/lib/libpng16.a" ] || [ ! -f "$prefix/include/jpegint.h" ]; then
    echo "Building static libjpeg-turbo and libpng for MinGW from Debian's source packages"
    fetch_sources
    build_image_libraries
fi

#-----------------------------------------------------------------------------------------------
cmake -S . -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTARVIC_WINDOWS_DEPS="$prefix" \
    "$@"
cmake --build "$build_dir" -j "$jobs"

# The bundle at the top of the build directory, where a host (or a copy to a Windows machine) finds it.
rm -rf "$build_dir/Tarvic.vst3"
cp -r "$build_dir/Tarvic_artefacts/Release/VST3/Tarvic.vst3" "$build_dir/"
echo "Built $build_dir/Tarvic.vst3/Contents/x86_64-win/Tarvic.vst3"
