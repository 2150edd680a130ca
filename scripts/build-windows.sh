#!/bin/sh
# Builds the 64-bit Windows DLL and the Windows command-line host with
# mingw-w64 (everything static), and packs both for users:
#   build-windows/KyrStrataflux.dll
#   build-windows/tools/kyrhost.exe
#   dist/KyrStrataflux-windows-x64.zip
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --windows
./scripts/glew-windows.sh build-windows/glew
./scripts/preview-windows.sh build-windows/preview-libs
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKYR_WERROR=ON -DKYR_GLEW_ROOT="$PWD/build-windows/glew" \
    -DKYR_PREVIEW_ROOT="$PWD/build-windows/preview-libs"
cmake --build build-windows -j2

rm -rf dist/package
mkdir -p dist/package
cp build-windows/KyrStrataflux.dll build-windows/tools/kyrhost.exe dist/package/
cp scripts/windows-install.txt dist/package/INSTALL.txt
cp scripts/windows-kyrhost.txt dist/package/KYRHOST.txt
cp net/model/LICENSE-selfie-segmentation.txt dist/package/
(cd dist/package && cmake -E tar cf ../KyrStrataflux-windows-x64.zip --format=zip KyrStrataflux.dll INSTALL.txt \
    kyrhost.exe KYRHOST.txt LICENSE-selfie-segmentation.txt)
rm -rf dist/package
echo "build-windows: dist/KyrStrataflux-windows-x64.zip"
