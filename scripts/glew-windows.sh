#!/bin/sh
# Builds GLEW as a static library for the Windows DLL (x86_64 mingw-w64),
# from Debian's own glew source package: no third-party source is kept in
# this repository (scripts/debian-source.sh). Idempotent: an existing
# build is kept.
# Usage: glew-windows.sh OUTPUT_DIR   (writes OUTPUT_DIR/include, OUTPUT_DIR/lib)
set -eu
out="$1"
if [ -f "$out/lib/libglew32.a" ] && [ -f "$out/include/GL/glew.h" ]; then
    echo "glew-windows: $out is built"
    exit 0
fi

. "$(dirname "$0")/debian-source.sh"
work="$out/source"
debian_source glew "$work"
src=$(find "$work" -maxdepth 1 -type d -name 'glew-*' | head -n 1)
if [ -z "$src" ] || [ ! -f "$src/src/glew.c" ]; then
    echo "glew-windows: the glew source package has no src/glew.c" >&2
    exit 1
fi

mkdir -p "$out/lib" "$out/include/GL"
x86_64-w64-mingw32-gcc-posix -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$src/include" \
    -c "$src/src/glew.c" -o "$out/lib/glew.o"
x86_64-w64-mingw32-ar rcs "$out/lib/libglew32.a" "$out/lib/glew.o"
rm -f "$out/lib/glew.o"
cp "$src/include/GL/glew.h" "$src/include/GL/wglew.h" "$out/include/GL/"
rm -rf "$work"
echo "glew-windows: built $out/lib/libglew32.a"
