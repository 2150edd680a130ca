#!/bin/sh
# Builds the plugMain fuzz target with clang (libFuzzer, ASan, UBSan) in
# build-fuzz/ and runs it for SECONDS (default 30) on the corpus folder
# build-fuzz/corpus. A long run: ./scripts/fuzz.sh 3600
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKYR_FUZZ=ON -DKYR_WERROR=OFF
cmake --build build-fuzz --target plugmain_fuzz -j2
mkdir -p build-fuzz/corpus
export ASAN_OPTIONS="detect_leaks=0"
./build-fuzz/tests/fuzz/plugmain_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 build-fuzz/corpus
