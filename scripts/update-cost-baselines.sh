#!/bin/sh
# Writes the counts the cost guard compares against (tests/cost/*.json)
# from the current build: run it after a change that is meant to change
# what a frame costs, and commit the files with the change.
set -eu
cd "$(dirname "$0")/.."
cmake --build build -j2
cd build
KYR_COST_UPDATE=1 ctest -R '^cost_guard_' -j2 --output-on-failure
