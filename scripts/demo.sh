#!/bin/sh
# The main job: installs what the project needs, builds the plugin and the
# command-line host, and renders the built-in demo performer through the
# plugin into out/ (PNG frames, an MP4 and a contact sheet).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target KyrStrataflux kyrhost
mkdir -p out
./build/tools/kyrhost render --frames 90 --size 1280x720 --fps 30 \
    --out out/frames --video out/strataflux_demo.mp4 --sheet out/contact_sheet.png
