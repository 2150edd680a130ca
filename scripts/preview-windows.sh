#!/bin/sh
# Builds what the Windows preview links, as static libraries for x86_64
# mingw-w64, from Debian's own source packages (scripts/debian-source.sh):
# GLFW (glfw3) for the window and Dear ImGui (imgui) with its GLFW and
# OpenGL 3 backends for the panel. Idempotent: an existing build is kept.
# Usage: preview-windows.sh OUTPUT_DIR   (writes OUTPUT_DIR/include, OUTPUT_DIR/lib)
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
if [ -f "$out/lib/libglfw3.a" ] && [ -f "$out/lib/libimgui.a" ] && [ -f "$out/include/imgui/imgui.h" ]; then
    echo "preview-windows: $out is built"
    exit 0
fi
. "$root/scripts/debian-source.sh"
work="$out/source"
mkdir -p "$out/lib" "$out/include/imgui"

# GLFW with its own CMake build, for Windows, static.
debian_source glfw3 "$work/glfw3"
glfw=$(find "$work/glfw3" -maxdepth 1 -type d -name 'glfw3-*' | head -n 1)
if [ -z "$glfw" ] || [ ! -f "$glfw/include/GLFW/glfw3.h" ]; then
    echo "preview-windows: the glfw3 source package has no include/GLFW/glfw3.h" >&2
    exit 1
fi
cmake -S "$glfw" -B "$work/glfw-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF -DGLFW_INSTALL=OFF >/dev/null
cmake --build "$work/glfw-build" -j2 >/dev/null
cp "$work/glfw-build/src/libglfw3.a" "$out/lib/"
cp -r "$glfw/include/GLFW" "$out/include/"

# Dear ImGui: the core and the two backends, with the stb headers it
# ships (its own rectangle packer and font rasteriser).
debian_source imgui "$work/imgui"
imgui=$(find "$work/imgui" -maxdepth 1 -type d -name 'imgui-*' | head -n 1)
if [ -z "$imgui" ] || [ ! -f "$imgui/imgui.h" ]; then
    echo "preview-windows: the imgui source package has no imgui.h" >&2
    exit 1
fi
mkdir -p "$work/imgui-build"
for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp backends/imgui_impl_glfw.cpp \
    backends/imgui_impl_opengl3.cpp; do
    x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -w -I"$imgui" -I"$out/include" \
        -c "$imgui/$f" -o "$work/imgui-build/$(basename "$f" .cpp).o"
done
x86_64-w64-mingw32-ar rcs "$out/lib/libimgui.a" "$work/imgui-build"/*.o
cp "$imgui"/imgui.h "$imgui"/imconfig.h "$imgui"/imgui_internal.h "$imgui"/imstb_*.h "$out/include/imgui/"
mkdir -p "$out/include/imgui/backends"
cp "$imgui"/backends/imgui_impl_glfw.h "$imgui"/backends/imgui_impl_opengl3.h \
    "$imgui"/backends/imgui_impl_opengl3_loader.h "$out/include/imgui/backends/"
rm -rf "$work"
echo "preview-windows: built $out/lib/libglfw3.a and $out/lib/libimgui.a"
