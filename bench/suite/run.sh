#!/bin/sh
# The benchmark suite: each program in orvrun, in Lua 5.4, in LuaJIT (interpreter and
# JIT) and as C (-O2), several times in alternation; checks that all agree and prints
# the medians, the ratios ours/Lua and ours/LuaJIT-interpreter, orvrun's instructions
# per second and whether each set of programs meets its speed goals.
#   bench/suite/run.sh [--build DIR] [--runs N] [BENCHMARK...]
# DIR (default build-perf) is configured as a release build when it has no build files.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-perf"
if [ "${1:-}" = "--build" ]; then build=$(realpath -m "$2"); shift 2; fi

# Lua 5.4, LuaJIT, Python 3, the compilers and CMake: installed with apt-get when missing.
. "$root/scripts/packages.sh"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_GUI=OFF \
        -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF >/dev/null
fi
nice ninja -C "$build" orvrun orvasm >/dev/null
# The C compiler, when the tree has it: the programs of orvcc/ run as NAME-cc.
compiler=
if nice ninja -C "$build" orvcc >/dev/null 2>&1; then compiler="$build/bin/orvcc"; fi

out="$build/bench-suite"
mkdir -p "$out"
for source in "$here"/*.s; do
    name=$(basename "$source" .s)
    "$build/bin/orvasm" "$source" -o "$out/$name.orv"
    if [ -f "$here/$name.c" ]; then
        ${CC:-cc} -O2 -o "$out/$name-c" "$here/$name.c"
    fi
done
# The same programs in the general forms of other tools, run as NAME-g.
for source in "$here"/general/*.s; do
    "$build/bin/orvasm" "$source" -o "$out/$(basename "$source" .s)-g.orv"
done
if [ -n "$compiler" ]; then
    for source in "$here"/orvcc/*.c; do
        "$compiler" -o "$out/$(basename "$source" .c)-cc.orv" "$source"
    done
fi
exec python3 "$here/suite.py" --build "$build" "$@"
