#!/bin/sh
# Installs what the project needs, builds the plugin and the command-line
# host, and shows what a host sees of the plugin.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target KyrStrataflux kyrhost
./build/tools/kyrhost info build/KyrStrataflux.so
