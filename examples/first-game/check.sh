#!/bin/sh
# check.sh [BIN]: compiles catch.c and plays it in orvrun with a fixed seed and the key
# script catch.keys (five dots caught, then Esc, a key, Esc). It fails unless the program
# ends by itself, the screen at 9.5 s is expected.png and the best score saved is 5.
# BIN is the folder of orvcc and orvrun (default: build/bin).
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/OrvoData"
"$bin/orvcc" "$here/catch.c" -o "$work/catch.orv"
"$bin/orvrun" --root "$work" --seed 7 --keys "$(cat "$here/catch.keys")" \
    --screenshot-at 9500:"$work/over.png" "$work/catch.orv"
cmp "$work/over.png" "$here/expected.png"
test "$(od -An -tu4 "$work/OrvoData/catch.dat")" -eq 5
echo "catch: all checks passed"
