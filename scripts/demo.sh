#!/bin/sh
# Builds everything and starts the simulator on the bundled demo program. Without a
# display, runs the demo in the headless runner instead and writes its screen to a PNG.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j2

demo=build/bin/examples/demo.orv
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the simulator on $demo"
    echo "Keys play the device; a right click opens the menu; its last item (退出) quits."
    exec build/bin/pelliard "$demo"
fi

echo "No display: running $demo in the headless runner (a key after 2 s ends it)"
status=0
build/bin/orvrun --stats --keys "2000:Enter" --dump-state - \
    --screenshot build/demo.png "$demo" || status=$?
echo "orvrun exit status: $status (0: the program ended)"
echo "Screen: build/demo.png"
