#!/bin/sh
# Start-up time of pelliard: from starting the process to its window shown on the X
# display, with the counter frequency already in orvo.ini (the first start of all
# measures it for a second). Needs DISPLAY and xwininfo (x11-utils).
#   bench/pelliard_startup.sh [BIN_DIR] [RUNS]
set -eu
bin=${1:-build/bin}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/pelliard" "$bin/mrvsim.dat" "$work/"
printf '[CPU]\nFrequency=1000\n' >"$work/orvo.ini"

times=""
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    "$work/pelliard" 2>/dev/null &
    pid=$!
    polls=0
    until xwininfo -name Pelliard 2>/dev/null | grep -q IsViewable; do
        polls=$((polls + 1))
        if [ "$polls" -gt 5000 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "pelliard did not show its window" >&2
            exit 1
        fi
        sleep 0.002
    done
    end=$(date +%s%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    times="$times $(((end - start) / 1000000))"
    i=$((i + 1))
done
median=$(echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "start-up to window shown, ms:$times"
echo "median: $median ms"
