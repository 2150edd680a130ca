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
# The debris materials at a glance: one moment of the demo, one cell each,
# the materials as the plugin lists them.
materials=$(./build/tools/kyrhost info --json | python3 -c '
import json, sys
material = [p for p in json.load(sys.stdin)["parameters"] if p["name"] == "Material"][0]
print(",".join(o["label"] for o in material["options"] if o["label"] not in ("None", "Auto")))')
./build/tools/kyrhost render -y --frames 12 --size 640x360 --fps 15 --set Debris=0.8 \
    --sheet-vary "Material=$materials" --sheet-frame 12 --sheet out/materials.png
