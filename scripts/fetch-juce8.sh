#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from the source package `juce` of Debian's next release (trixie) and prepares
# it for add_subdirectory: the upstream tarball unpacked and Debian's patch series applied in
# order (they make JUCE use the system's zlib, libpng and libjpeg). apt-get source goes through an
# apt configuration of our own with a deb-src line for trixie; /etc/apt stays untouched.
#
# The patched tree is kept in the build directory; a later run finds it and does nothing.
# Prints the tree's path as its last line.
# Environment: JUCE8_DIR (default build/juce8), DEBIAN_MIRROR (default: the mirror the system's
# own sources name, else deb.debian.org).
set -euo pipefail
cd "$(dirname "$0")/.."

juce8_dir=${JUCE8_DIR:-build/juce8}
mkdir -p "$juce8_dir"
juce8_dir=$(cd "$juce8_dir" && pwd)
version=8.0.6
tree=$juce8_dir/JUCE-$version

if [ -f "$tree/.tarvic-patched" ]; then
    echo "$tree"
    exit 0
fi

scripts/setup.sh patch xz-utils

# The Debian archive the system already uses (a deb line or a deb822 URIs field ending in /debian).
mirror=${DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | grep -v '^[[:space:]]*#' | grep -oE 'https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
        | head -n 1 | tr -d '[:space:]' || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

apt=$juce8_dir/apt
rm -rf "$apt" "$juce8_dir/src" "$tree"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$juce8_dir/src"

echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} trixie main" > "$apt/sources.list"
cat > "$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "/dev/null";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF

export APT_CONFIG=$apt/apt.conf
echo "Fetching Debian's juce $version source package (trixie) from $mirror"
apt-get update -qq
# Whatever Debian revision trixie carries now (8.0.6+ds-2 when this was written); a revision of
# another upstream version is refused below.
(cd "$juce8_dir/src" && apt-get source -qq --download-only juce)
unset APT_CONFIG

[ -f "$juce8_dir/src/juce_$version+ds.orig.tar.xz" ] || {
    echo "fetch-juce8: trixie's juce source package is no longer JUCE $version:" $(ls "$juce8_dir/src") >&2
    exit 1
}

# The upstream tarball, then Debian's own files and patches on top, in the order of their series.
tar -xf "$juce8_dir/src/juce_$version+ds.orig.tar.xz" -C "$juce8_dir"
[ -d "$tree" ] || { echo "fetch-juce8: $tree not found in the upstream tarball" >&2; exit 1; }
tar -xf "$juce8_dir"/src/juce_"$version"+ds-*.debian.tar.xz -C "$tree"
while read -r p _; do
    case "$p" in ''|'#'*) continue ;; esac
    patch -d "$tree" -p1 --forward --quiet < "$tree/debian/patches/$p"
done < "$tree/debian/patches/series"

touch "$tree/.tarvic-patched"
echo "$tree"
