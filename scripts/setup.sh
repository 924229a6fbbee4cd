#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need (as root, or through sudo).
# Packages already present are not touched, so a second run costs nothing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config patch
    juce-modules-source
    libgtest-dev libbenchmark-dev
    xvfb xauth libx11-dev
    fonts-dejavu-core
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
