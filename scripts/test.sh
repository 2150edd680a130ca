#!/bin/sh
# Installs what the project needs, builds everything for Linux and for
# Windows, and runs the tests of both (the Windows ones under Wine), a short
# fuzz run of plugMain, and the whole suite again under ASan and UBSan.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Release, as users build: an optimisation-only warning fails here too.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKYR_WERROR=ON
cmake --build build -j2
(cd build && ctest --output-on-failure -j2)
./scripts/build-windows.sh
./scripts/test-windows.sh
./scripts/fuzz.sh 30
./scripts/test-sanitizers.sh
