#!/usr/bin/env python3
"""Runs the benchmark programs in orvrun, in Lua 5.4, in LuaJIT (its interpreter alone
and with its JIT) and as C, in alternation, checks that all agree on the result, and
prints the medians, the ratios and orvrun's instructions per second. Called by run.sh,
which builds what it needs."""

import argparse
import os
import re
import resource
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# name, kind of result, whether it counts in the compute mix. The drawing load runs in
# orvrun only: its work is in the system functions, whose pixels a Lua or C program
# would have to reproduce exactly; its check is that every run draws the same picture.
BENCHMARKS = [
    ("fib", "dword", True),
    ("sieve", "dword", True),
    ("sum", "dword", True),
    ("copy", "dword", True),
    ("draw", "pixels", False),
]

# The sets of orvrun programs, each a suffix of the program's name: the hand-written
# ones in the compiler's style (NAME.s), the same programs compiled by orvcc
# (orvcc/NAME.c, run as NAME-cc) and the general forms other tools emit
# (general/NAME.s, run as NAME-g). A set takes part when its programs were built.
SETS = [
    ("", "hand-written set"),
    ("-cc", "orvcc set"),
    ("-g", "general set"),
]

# The programs every orvrun program is checked and timed against; LuaJIT runs
# luajit/NAME.lua when there is one (where the Lua 5.4 program uses integer operators
# LuaJIT lacks), else the Lua 5.4 program.
OTHERS = ["lua", "lji", "lj", "c"]

# The goals every compute benchmark of a set should meet: ours at most the LuaJIT
# interpreter's time and at most this share of Lua 5.4's.
GOAL_OF_LUA = 0.8

RESULT_ADDRESS = 0x2000
SCREEN_MEMORY, GRAPHICS_BUFFER, PICTURE_BYTES = 0x18C0, 0x79C0, 1600


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_timed(command, **kwargs):
    """Runs command alone; returns (stdout, stderr, CPU seconds it used: user + system,
    which a busy machine disturbs far less than wall time)."""
    before = children_cpu_seconds()
    done = subprocess.run(command, capture_output=True, **kwargs)
    seconds = children_cpu_seconds() - before
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}):\n{done.stderr.decode()}")
    return done.stdout.decode(), done.stderr.decode(), seconds


def picture_checksum(memory):
    screen = memory[SCREEN_MEMORY:SCREEN_MEMORY + PICTURE_BYTES]
    graphics = memory[GRAPHICS_BUFFER:GRAPHICS_BUFFER + PICTURE_BYTES]
    return zlib.crc32(screen + graphics)


def run_ours(build, name, kind):
    with tempfile.TemporaryDirectory() as scratch:
        dump = os.path.join(scratch, "memory.bin")
        program = os.path.join(build, "bench-suite", name + ".orv")
        orvrun = os.path.join(build, "bin", "orvrun")
        _, err, seconds = run_timed(
            [orvrun, "--quiet", "--stats", "--dump-memory", dump, program], cwd=scratch)
        with open(dump, "rb") as f:
            memory = f.read()
    steps = int(re.search(r"steps: (\d+)", err).group(1))
    if kind == "dword":
        result = struct.unpack_from("<I", memory, RESULT_ADDRESS)[0]
    else:
        result = picture_checksum(memory)
    return result, seconds, steps


def run_other(command):
    out, _, seconds = run_timed(command)
    return int(out.split()[-1]), seconds


def other_commands(args, reference):
    """The command of each of OTHERS for a benchmark, or {} when it has no Lua program."""
    lua = os.path.join(HERE, reference + ".lua")
    if not os.path.exists(lua):
        return {}
    luajit = os.path.join(HERE, "luajit", reference + ".lua")
    if not os.path.exists(luajit):
        luajit = lua
    return {
        "lua": [args.lua, lua],
        "lji": [args.luajit, "-joff", luajit],
        "lj": [args.luajit, luajit],
        "c": [os.path.join(args.build, "bench-suite", reference + "-c")],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder with bin/orvrun")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program (median)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--luajit", default="luajit")
    parser.add_argument("only", nargs="*", help="benchmarks to run (default: all)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    # Each chosen benchmark: its orvrun programs (one per set that was built) and the
    # other programs, all timed in one group per run.
    groups = []
    for reference, kind, in_mix in BENCHMARKS:
        if args.only and reference not in args.only:
            continue
        programs = [(reference + suffix, suffix) for suffix, _ in SETS
                    if os.path.exists(os.path.join(args.build, "bench-suite",
                                                   reference + suffix + ".orv"))]
        groups.append((reference, kind, in_mix, programs, other_commands(args, reference)))
    if not groups:
        sys.exit(f"no benchmark called {' or '.join(args.only)}")

    times = {}
    steps = {}
    agreed = {}
    for run in range(args.runs):
        for reference, kind, _, programs, commands in groups:
            # The order turns each run so that none of the programs always goes first.
            order = [name for name, _ in programs] + [w for w in OTHERS if w in commands]
            shift = run % len(order)
            order = order[shift:] + order[:shift]
            results = {}
            for who in order:
                if who in commands:
                    results[who], seconds = run_other(commands[who])
                else:
                    results[who], seconds, steps[who] = run_ours(args.build, who, kind)
                times.setdefault((reference, who), []).append(seconds)
            if len(set(results.values())) != 1:
                sys.exit(f"{reference}: the results differ: {results}")
            if agreed.setdefault(reference, results) != results:
                sys.exit(f"{reference}: the results were {results}, before {agreed[reference]}")
        print(f"run {run + 1} of {args.runs} done", file=sys.stderr)

    def median(reference, who):
        return statistics.median(times[(reference, who)])

    print("CPU seconds, median of the runs; min s: orvrun's fastest run; LJ-i: LuaJIT's "
          "interpreter (-joff), LJ: LuaJIT with its JIT")
    print(f"{'benchmark':<10}{'ours s':>8}{'min s':>8}{'Lua s':>8}{'LJ-i s':>8}{'LJ s':>8}"
          f"{'C s':>8}{'ours/Lua':>10}{'ours/LJi':>10}{'instructions':>14}{'M instr/s':>11}")
    mix = {suffix: [0, 0.0] for suffix, _ in SETS}
    misses = {suffix: [] for suffix, _ in SETS}
    timed = {suffix: 0 for suffix, _ in SETS}
    for reference, _, in_mix, programs, commands in groups:
        for name, suffix in programs:
            ours = median(reference, name)
            fastest = min(times[(reference, name)])
            rate = steps[name] / ours / 1e6 if ours > 0 else float("inf")
            if commands:
                lua, lji, lj, c = (median(reference, w) for w in OTHERS)
                others = (f"{lua:>8.3f}{lji:>8.3f}{lj:>8.3f}{c:>8.3f}"
                          f"{ours / lua:>10.2f}{ours / lji:>10.2f}")
            else:
                others = f"{'-':>8}{'-':>8}{'-':>8}{'-':>8}{'-':>10}{'-':>10}"
            print(f"{name:<10}{ours:>8.3f}{fastest:>8.3f}{others}{steps[name]:>14}{rate:>11.0f}")
            if in_mix and commands:
                mix[suffix][0] += steps[name]
                mix[suffix][1] += ours
                timed[suffix] += 1
                if ours > lji or ours > GOAL_OF_LUA * lua:
                    misses[suffix].append(f"{name} ({ours / lji:.2f} x LuaJIT-i, "
                                          f"{ours / lua:.2f} x Lua)")
    for suffix, title in SETS:
        mix_steps, mix_seconds = mix[suffix]
        if mix_seconds <= 0:
            continue
        label = "compute mix" if suffix == "" else f"{title} compute mix"
        print(f"{label}: {mix_steps / mix_seconds / 1e6:.0f} million instructions per second"
              f" (CPU time, median of {args.runs} runs)")
    for suffix, title in SETS:
        if not timed[suffix]:
            continue
        verdict = "goals met" if not misses[suffix] else "missed by " + ", ".join(misses[suffix])
        compute = sum(1 for _, _, in_mix in BENCHMARKS if in_mix)
        if timed[suffix] < compute:
            verdict += f" (only {timed[suffix]} of its {compute} compute benchmarks run)"
        print(f"{title} (ours <= LuaJIT interpreter, ours <= {GOAL_OF_LUA} x Lua 5.4): {verdict}")


if __name__ == "__main__":
    main()
