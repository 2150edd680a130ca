#!/bin/sh
# Installs what the project needs, builds everything and runs the tests.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
cd build && ctest --output-on-failure -j2
