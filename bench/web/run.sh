#!/bin/sh
# The browser speed benchmark: each compute program of the benchmark suite run to its
# end in headless Chromium (the page's orvPage.runHeadless) and natively in orvrun;
# checks that the dword at 0x2000 agrees and prints program, native s, browser s and
# browser/native. The goal: the browser at least half as fast (browser/native <= 2).
#   bench/web/run.sh [--build DIR] [--perf DIR] [--runs N] [PROGRAM...]
# DIR (default build) holds the web page (target web_page) and the node packages of the
# browser tests; the perf build (default build-perf) gives orvrun, orvasm and the
# suite's programs, assembled here as bench/suite/run.sh does. Both times are the run's
# own clock, without the start of a process or a page: orvrun's --stats time, and the
# page's performance.now() around runHeadless. Each program runs N times (default 3),
# alternately natively and in the browser; the fastest of each counts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build"
perf="$root/build-perf"
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --perf) perf=$(realpath -m "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
    esac
done

if [ ! -f "$build/bin/web/index.html" ]; then
    echo "run.sh: $build/bin/web/index.html is missing: build the target web_page first" >&2
    exit 1
fi
if [ ! -f "$perf/build.ninja" ]; then
    cmake -S "$root" -B "$perf" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_GUI=OFF \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF >/dev/null
fi
nice ninja -C "$perf" orvrun orvasm >/dev/null
suite="$perf/bench-suite"
mkdir -p "$suite"
for source in "$root"/bench/suite/*.s; do
    "$perf/bin/orvasm" "$source" -o "$suite/$(basename "$source" .s).orv"
done

# puppeteer-core from the browser tests' lock, installed as they install it.
node_folder="$build/tests/web/node"
sh "$root/scripts/node_packages.sh" "$root/tests/web" "$node_folder"

NODE_PATH="$node_folder/node_modules" exec node "$here/bench.js" --web "$build/bin/web" \
    --orvrun "$perf/bin/orvrun" --suite "$suite" --runs "$runs" "$@"
