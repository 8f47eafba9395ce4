#!/bin/sh
# Builds everything and runs every test: once in a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target briefly.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WERROR=ON
ninja -C build -j2
ctest --test-dir build -j2 --timeout 300

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_WERROR=ON \
    -DORV_BUILD_BENCH=OFF
ninja -C build-sanitize -j2
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize -j2 --timeout 600

# A brief run of every fuzz target (about 20 s each) on its seed corpus.
scripts/fuzz.sh 20

echo "All tests passed."
