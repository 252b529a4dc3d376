#!/usr/bin/env python3
"""Compares two builds benchmarked by turns: the view_bench JSON outputs of
each round of build A and of build B (--benchmark_repetitions, medians).

    bench/compare_builds.py A1.json [A2.json...] -- B1.json [B2.json...]

Prints a Markdown table: per benchmark, the median over the rounds of its
CPU time and wall time in A and in B, and the ratio B / A of the CPU times;
then the median and range of those ratios, and how much one benchmark of one
build varies between its rounds (median of max / min), the spread a
difference between the builds has to stand out from.
"""
import collections
import json
import statistics
import sys

from tables import load


def rounds(paths):
    by_name = collections.defaultdict(list)
    for path in paths:
        _, runs = load(path)
        for name, b in runs.items():
            by_name[name].append(b)
    return by_name


def main(argv):
    if "--" not in argv:
        sys.exit(__doc__)
    cut = argv.index("--")
    a, b = rounds(argv[1:cut]), rounds(argv[cut + 1:])
    print("| benchmark | rounds | CPU A | CPU B | B / A | wall A | wall B |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    ratios, spreads = [], []
    for name in a:
        if name not in b:
            continue
        unit = a[name][0]["time_unit"]
        cpu_a = statistics.median(r["cpu_time"] for r in a[name])
        cpu_b = statistics.median(r["cpu_time"] for r in b[name])
        wall_a = statistics.median(r["real_time"] for r in a[name])
        wall_b = statistics.median(r["real_time"] for r in b[name])
        ratios.append(cpu_b / cpu_a)
        for runs in (a[name], b[name]):
            if len(runs) > 1:
                cpus = [r["cpu_time"] for r in runs]
                spreads.append(max(cpus) / min(cpus))
        print(f"| `{name}` | {min(len(a[name]), len(b[name]))} | {cpu_a:.1f} {unit} | "
              f"{cpu_b:.1f} {unit} | {cpu_b / cpu_a:.3f} | {wall_a:.1f} {unit} | {wall_b:.1f} {unit} |")
    if ratios:
        print(f"\nCPU time B / A over {len(ratios)} benchmarks: median {statistics.median(ratios):.3f}, "
              f"range {min(ratios):.3f}-{max(ratios):.3f}")
    if spreads:
        print(f"one build between its rounds: median max / min {statistics.median(spreads):.3f}")


if __name__ == "__main__":
    main(sys.argv)
