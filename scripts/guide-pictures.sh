#!/bin/sh
# Makes the pictures of the user guide, docs/guide/pictures/*.png, with the project's
# own programs: screens of the demo programs played by orvrun with key scripts, and
# the simulator's window under a virtual X display (Xvfb), taken with ImageMagick's
# import and keyed with xdotool. Usage: scripts/guide-pictures.sh [BUILD_DIR]
# (default: build, which must be configured; the programs are built first).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/bin
examples=$bin/examples
out=docs/guide/pictures
mkdir -p "$out"

nice ninja -C "$build" -j2 orvrun pelliard examples

# orvrun with the guide's scale; a program left running or waiting is fine here.
shot() {
    status=0
    "$bin/orvrun" --quiet --scale 3 "$@" || status=$?
    case $status in
    0 | 3 | 4) ;;
    *) echo "guide-pictures: orvrun failed ($status): $*" >&2; exit 1 ;;
    esac
}

root=$(mktemp -d)
cleanup() {
    [ -n "${pelliard:-}" ] && kill "$pelliard" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT INT TERM
mkdir -p "$root/snake"

# The snake game of demo.sh without a display: just after the snake has eaten, and
# the screen demo.sh writes, the end of the game.
shot --root "$root" --seed 7 --keys "$(cat scripts/snake-demo.keys)" \
    --screenshot-at 5500:"$out/snake-game.png" \
    --screenshot-at 6500:"$out/demo-headless.png" "$examples/snake.orv"
shot --keys "1000:Enter 2000:Enter" --screenshot-at 500:"$out/showcase-lines.png" \
    --screenshot-at 1500:"$out/showcase-boxes.png" "$examples/showcase.orv"
shot --keys "300:A+2000 600:Down+2000 3000:Esc 3200:Esc" \
    --screenshot-at 1000:"$out/keys.png" "$examples/keys.orv"

# The window. Xvfb on a free display number, with a black root window so that the
# corners outside the device's outline come out black.
number=91
while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -br -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
sleep 2

# The window is 435 x 585, centred on the 1024 x 768 screen; the LCD area lies at
# (22, 43) in it, 377 x 160.
window_geometry=435x585+294+91
lcd_geometry=377x160+316+134
grab() { import -window root -crop "$1" +repage "$2"; }

# Starts the simulator on a program and waits until its window is up.
start() {
    "$bin/pelliard" "$1" >/dev/null 2>&1 &
    pelliard=$!
    xdotool search --sync --onlyvisible --name '^Pelliard$' >/dev/null
    sleep 2
}

stop() {
    kill "$pelliard" 2>/dev/null || true
    wait "$pelliard" 2>/dev/null || true
    pelliard=
}

# Keys go to the window once it has the focus (there is no window manager).
press() {
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Pelliard$' | head -1)"
    xdotool key --delay 300 "$@"
    sleep 1
}

# The menu: a right click on the device's face, then items chosen with the arrows.
menu() {
    xdotool mousemove 512 600 click 3
    sleep 1
    xdotool key --delay 200 "$@"
    sleep 1
}

# As demo.sh does: the folder where the game keeps its high score.
mkdir -p "$bin/snake"
start "$examples/snake.orv"
grab "$window_geometry" "$out/simulator.png"
stop

start "$examples/showcase.orv"
press Return Return
grab "$window_geometry" "$out/simulator-showcase.png"
grab "$lcd_geometry" "$out/display-normal.png"
menu Down Down Down Down Right Return       # 设定 > 隔行扫描
grab "$lcd_geometry" "$out/display-interlaced.png"
menu Down Down Down Down Right Return       # 隔行扫描 off again
menu Down Down Down Down Right Down Return  # 设定 > 黑白
grab "$lcd_geometry" "$out/display-black-and-white.png"
stop

echo "guide-pictures: wrote $(ls "$out" | wc -l) pictures to $out"
