#!/usr/bin/env python3
"""Times the programs on fdgen's shapes at doubling sizes and writes a
Markdown table: per shape, kind and program, the median processor time
(user + system) and wall time of the runs at each size, the largest peak
resident memory, and the doubling ratio as the median of paired runs.

Usage:
  bench/scale_table.py BUILD_DIR WORK_DIR [--runs 5] [--programs fdexplain,fdpreserve]
                       [--shapes warehouse,...] [--kinds true,false]
                       [--sizes 1000,2000,4000,8000,16000] [--seeds 1]

BUILD_DIR holds the programs and bench/fdgen (cmake --preset default);
WORK_DIR receives the inputs (about 350 MB for every shape at every size)
and is reused when run again. A program is given as its name, or as its name
and options joined by '+' ("fddesign+--json").

Runs are made in rounds: each round runs every size once, the sizes in
ascending order in odd rounds and descending in even ones, so that the two
runs of a pair (N and 2N of one round) are close in time and neither size is
always first. With several seeds, each seed is a row of its own: the
warehouses' foreign keys form a random graph whose reach (how many tables a
table's keys lead to) differs from one draw to the next, and the time of
every exact search follows that reach. The ratio of a pair is the time at
2N over the time at N; the table gives the median of those ratios, and
beside it the spread of the ratios (lowest to highest) as the noise of the
machine at that moment.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

SHAPES = ["warehouse", "lost-warehouse", "forward-chain", "reverse-chain", "small-chain",
          "orphans", "strays"]


def make_input(fdgen, work, shape, kind, size, seed):
    # Seed 1 keeps the names that earlier tables were made with.
    suffix = "" if seed == 1 else f".seed{seed}"
    path = os.path.join(work, f"{shape}.{kind}.{size}{suffix}.txt")
    if not os.path.exists(path):
        with open(path + ".part", "wb") as out:
            subprocess.run([fdgen, shape, kind, str(seed), str(size)], stdout=out, check=True)
        os.replace(path + ".part", path)
    return path


def run_once(command, work):
    """Runs one whole process; returns (processor s, wall s, peak MiB)."""
    start = time.monotonic()
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=sink)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"scale_table: {' '.join(command)} ended with status {code}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024.0


def command_for(build, program, work, path):
    name, *options = program.split("+")
    command = [os.path.join(build, name), *options, path]
    if name == "fdpreserve":
        command.append(os.path.join(work, "report.txt"))
    return command


def measure(args, program, shape, kind, seed):
    fdgen = os.path.join(args.build, "bench", "fdgen")
    paths = {n: make_input(fdgen, args.work, shape, kind, n, seed) for n in args.sizes}
    cpu = {n: [] for n in args.sizes}
    wall = {n: [] for n in args.sizes}
    peak = {n: 0.0 for n in args.sizes}
    for r in range(args.runs):
        order = args.sizes if r % 2 == 0 else list(reversed(args.sizes))
        for n in order:
            c, w, m = run_once(command_for(args.build, program, args.work, paths[n]), args.work)
            cpu[n].append(c)
            wall[n].append(w)
            peak[n] = max(peak[n], m)
    return cpu, wall, peak


def seconds(values):
    return f"{statistics.median(values):.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--programs", default="fdexplain,fdpreserve")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--kinds", default="true,false")
    parser.add_argument("--sizes", default="1000,2000,4000,8000,16000")
    parser.add_argument("--seeds", default="1")
    args = parser.parse_args()
    args.sizes = [int(n) for n in args.sizes.split(",")]
    seeds = [int(n) for n in args.seeds.split(",")]
    # The seed is a column only when it is not the usual one alone.
    by_seed = seeds != [1]
    os.makedirs(args.work, exist_ok=True)

    header = ["program", "shape, KIND" + (", seed" if by_seed else "")]
    header += [f"{n:,}" for n in args.sizes]
    pairs = list(zip(args.sizes, args.sizes[1:]))
    header += [f"ratio {a:,} to {b:,}" for a, b in pairs]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for program in args.programs.split(","):
        for shape in args.shapes.split(","):
            for kind, seed in [(k, s) for k in args.kinds.split(",") for s in seeds]:
                cpu, wall, peak = measure(args, program, shape, kind, seed)
                row = f"{shape}, {kind}" + (f", {seed}" if by_seed else "")
                cells = [program.replace("+", " "), row]
                for n in args.sizes:
                    cells.append(f"{seconds(cpu[n])} s / {seconds(wall[n])} s / "
                                 f"{peak[n]:.0f} MiB")
                for a, b in pairs:
                    # A pair whose first time rounds to nothing says nothing.
                    ratios = [y / x for x, y in zip(cpu[a], cpu[b]) if x >= 0.005]
                    cells.append("-" if not ratios else
                                 f"{statistics.median(ratios):.2f} "
                                 f"({min(ratios):.2f}-{max(ratios):.2f})")
                print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
