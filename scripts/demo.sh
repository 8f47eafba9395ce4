#!/bin/sh
# Builds the tools and runs the bundled demo program in the headless runner,
# printing the machine's final state.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j2

demo=build/bin/examples/demo.orv
echo "Running $demo"
status=0
build/bin/orvrun --stats --dump-state /dev/stdout --screenshot build/demo.png "$demo" || status=$?
echo "orvrun exit status: $status (0: the program ended)"
echo "Screen: build/demo.png"
