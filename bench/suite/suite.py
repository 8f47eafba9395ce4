#!/usr/bin/env python3
"""Runs the benchmark programs in orvrun, in Lua 5.4 and as C, in alternation, checks
that the three agree on the result, and prints the medians, the ratios and orvrun's
instructions per second. Called by run.sh, which builds what it needs."""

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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder with bin/orvrun")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program (median)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("only", nargs="*", help="benchmarks to run (default: all)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    # The same programs compiled by orvcc (built by run.sh when the compiler is there)
    # run as NAME-cc against the same Lua and C programs.
    benchmarks = []
    for name, kind, in_mix in BENCHMARKS:
        benchmarks.append((name, name, kind, in_mix))
        if os.path.exists(os.path.join(args.build, "bench-suite", name + "-cc.orv")):
            benchmarks.append((name + "-cc", name, kind, False))
    chosen = [b for b in benchmarks if not args.only or b[1] in args.only]
    times = {name: {"ours": [], "lua": [], "c": []} for name, _, _, _ in chosen}
    steps = {}
    agreed = {}
    for run in range(args.runs):
        for name, reference, kind, _ in chosen:
            lua = [args.lua, os.path.join(HERE, reference + ".lua")]
            c = [os.path.join(args.build, "bench-suite", reference + "-c")]
            # The order turns each run so that none of the three always goes first.
            order = ["ours", "lua", "c"][run % 3:] + ["ours", "lua", "c"][:run % 3]
            if not os.path.exists(lua[1]):
                order = ["ours"]
            results = {}
            for who in order:
                if who == "ours":
                    results[who], seconds, steps[name] = run_ours(args.build, name, kind)
                else:
                    results[who], seconds = run_other(lua if who == "lua" else c)
                times[name][who].append(seconds)
            if len(set(results.values())) != 1:
                sys.exit(f"{name}: the results differ: {results}")
            if agreed.setdefault(name, results["ours"]) != results["ours"]:
                sys.exit(f"{name}: orvrun gave {results['ours']}, before {agreed[name]}")
        print(f"run {run + 1} of {args.runs} done", file=sys.stderr)

    print(f"{'benchmark':<10}{'ours s':>9}{'Lua s':>9}{'C s':>9}{'ours/Lua':>10}{'ours/C':>9}"
          f"{'instructions':>14}{'M instr/s':>11}")
    mix_steps = mix_seconds = 0.0
    for name, _, _, in_mix in chosen:
        ours = statistics.median(times[name]["ours"])
        rate = steps[name] / ours / 1e6 if ours > 0 else float("inf")
        if times[name]["lua"]:
            lua, c = (statistics.median(times[name][w]) for w in ("lua", "c"))
            others = f"{lua:>9.3f}{c:>9.3f}{ours / lua:>10.2f}{ours / c:>9.1f}"
        else:
            others = f"{'-':>9}{'-':>9}{'-':>10}{'-':>9}"
        print(f"{name:<10}{ours:>9.3f}{others}{steps[name]:>14}{rate:>11.0f}")
        if in_mix:
            mix_steps += steps[name]
            mix_seconds += ours
    if mix_seconds > 0:
        print(f"compute mix: {mix_steps / mix_seconds / 1e6:.0f} million instructions per second"
              f" (CPU time, median of {args.runs} runs)")


if __name__ == "__main__":
    main()
