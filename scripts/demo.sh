#!/bin/sh
# The main job: installs what the project needs, builds the plugin and the
# command-line host, and renders the built-in demo performer through the
# plugin into out/ (PNG frames, an MP4 and a contact sheet), and a contact
# sheet of the debris materials.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target KyrStrataflux kyrhost
mkdir -p out
./build/tools/kyrhost render -y --frames 90 --size 1280x720 --fps 30 \
    --out out/frames --video out/strataflux_demo.mp4 --sheet out/contact_sheet.png
# The ten debris materials at a glance: one moment of the demo, one cell each.
./build/tools/kyrhost render -y --frames 12 --size 640x360 --fps 15 --set Debris=0.8 \
    --sheet-vary "Material=Fragment,Solid,Leaf Paper,Water,Viscous,Gas Fire,Light,Sparks,Sand Dust,Digital" \
    --sheet-frame 12 --sheet out/materials.png
