#!/bin/sh
# Installs the Debian packages this project builds and tests with.
# Idempotent: packages already present are skipped. Needs root (or sudo).
# With --windows, also what the Windows build and its tests need (the
# mingw-w64 cross compiler, Wine, the tools to fetch Debian sources). Xvfb
# is always there: the preview's test opens its window on a virtual display.
set -eu

PACKAGES="build-essential cmake pkg-config libglew-dev libegl-dev libegl-mesa0 libopengl-dev libglx-dev \
libgl1-mesa-dri libgl-dev libgtest-dev googletest libstb-dev ffmpeg glslang-tools \
mesa-vulkan-drivers libvulkan-dev \
clang libclang-rt-14-dev libglfw3-dev libimgui-dev xvfb xauth libglx-mesa0 nlohmann-json3-dev libcli11-dev \
python3 python3-flatbuffers"
if [ "${1:-}" = "--windows" ]; then
    PACKAGES="$PACKAGES g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 dpkg-dev"
fi

# npm fetches the segmentation models; the machine's own Node.js may bring it.
if ! command -v npm >/dev/null 2>&1; then PACKAGES="$PACKAGES npm"; fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
