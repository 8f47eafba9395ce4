#!/bin/sh
# Builds the simulator, the runner and the example programs (the test command builds
# the rest) and starts the simulator on the snake game. Without a display, plays a
# short game in the headless runner instead and writes its screen to a PNG.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j2 pelliard orvrun examples

demo=build/bin/examples/snake.orv
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the simulator on $demo"
    echo "Enter starts a game, the arrow keys steer, Esc leaves it; Esc on the title ends the game."
    echo "A right click opens the menu; its last item (退出) quits."
    exec build/bin/pelliard "$demo"
fi

# Without a display: a short game in the headless runner, on a fresh root folder so
# that every run plays the same: right, down onto the food, into the wall.
echo "No display: playing $demo in the headless runner with the key script"
echo "scripts/snake-demo.keys: $(cat scripts/snake-demo.keys)"
root=build/demo-root
rm -rf "$root"
mkdir -p "$root/snake"
status=0
build/bin/orvrun --stats --seed 7 --root "$root" --keys "$(cat scripts/snake-demo.keys)" \
    --dump-state - --screenshot-at 6500:build/demo.png --scale 2 "$demo" || status=$?
echo "orvrun exit status: $status (0: the program ended)"
echo "Screen at the end of the game: build/demo.png"
if [ -f "$root/snake/best.dat" ]; then
    echo "High score file: $root/snake/best.dat ($(od -An -tu4 "$root/snake/best.dat" | tr -d ' '))"
fi
