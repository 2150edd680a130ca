#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/) and runs the whole test suite under them. Leaks that the GL
# stack keeps for the life of the process are suppressed
# (tests/sanitizers/lsan.supp); everything else fails the run.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKYR_SANITIZE=ON -DKYR_WERROR=ON
cmake --build build-asan -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan && ctest --output-on-failure -j2
