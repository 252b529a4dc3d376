#!/usr/bin/env python3
"""Turns Google Benchmark JSON output of view_bench and view_alloc_bench into
the Markdown tables of docs/performance.md.

    bench/tables.py view_bench.json [view_alloc_bench.json]

A view_alloc_bench file of the idle runs alone (--benchmark_filter='^idle/')
gives the idle pacing table.

With --benchmark_repetitions the medians are used, else the single runs.
"""
import json
import re
import statistics
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            continue
        name = re.sub(r"(/iterations:\d+)?(/(real|manual)_time)?$", "", b["run_name"])
        if b["run_type"] == "aggregate":
            if b["aggregate_name"] == "median":
                runs[name] = b
        else:
            runs.setdefault(name, b)  # the first repetition, unless a median follows
    return data["context"], runs


def micros(b):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b["real_time"] * scale


def context_line(context):
    load = ", ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    return (f"Run {context.get('date', '')} on {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
            f"load average at the start {load}.")


def natural(name):
    """Sort key that orders 16 before 256 and 21x7 before 240x67."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def frame_tables(runs):
    renderers = []
    for name in runs:
        m = re.match(r"renderFrame/([^/]+)/(\d+)x(\d+)$", name)
        if m and m.group(1) not in renderers:
            renderers.append(m.group(1))
    for renderer in sorted(renderers, key=lambda r: ["accelerated+vsync", "accelerated", "software"].index(r)
                           if r in ("accelerated+vsync", "accelerated", "software") else 9):
        driver = ""
        print(f"\n#### {renderer}\n")
        print("| grid | cells | renderFrame µs | CPU µs per frame, all threads | ns per cell | "
              "alternating: renderFrame µs | alternating: bare SDL calls µs | ratio |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|")
        rows = []
        for name, b in runs.items():
            m = re.match(rf"renderFrame/{re.escape(renderer)}/(\d+)x(\d+)$", name)
            if m:
                rows.append((int(m.group(1)) * int(m.group(2)), m.group(1) + "x" + m.group(2), b))
        for cells, grid, b in sorted(rows):
            pair = runs.get(f"renderFrame-vs-floor/{renderer}/{grid}")
            driver = b.get("label", driver)
            t = micros(b)
            paired = (f"{pair['renderFrame_us']:.1f} | {pair['floor_us']:.1f} | {pair['ratio']:.3f}"
                      if pair else "– | – | –")
            print(f"| {grid} | {cells} | {t:.1f} | {b.get('cpu_us_per_frame', 0):.1f} | "
                  f"{t / cells * 1000:.0f} | {paired} |")
        print(f"\nSDL render driver: {driver}")


def other_tables(runs):
    print("\n#### Start-up steps and the floor's idle frame (19x10 grid)\n")
    print("| renderer | open display ms | first renderFrame ms | first clear + present ms | "
          "clear + present µs | clear + present CPU µs | renderFrame CPU µs |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for renderer in ("accelerated+vsync", "accelerated", "software"):
        steps = [runs.get(f"startup/{step}/{renderer}") for step in ("openDisplay", "firstFrame", "firstClearPresent")]
        idle = runs.get(f"clear+present/{renderer}")
        frame = runs.get(f"renderFrame/{renderer}/19x10")
        if all(steps) and idle and frame:
            print(f"| {renderer} | " + " | ".join(f"{micros(b) / 1e3:.2f}" for b in steps) +
                  f" | {micros(idle):.1f} | {idle['cpu_us_per_frame']:.1f} | {frame['cpu_us_per_frame']:.1f} |")
    print("\n#### Grid operations\n")
    print("| benchmark | ns per call |")
    print("|---|---:|")
    for name, b in sorted(runs.items(), key=lambda item: natural(item[0])):
        if name.startswith(("writeText/", "clearAll/")):
            print(f"| {name} | {micros(b) * 1e3:.1f} |")
    print("\n#### Script VM\n")
    print("| benchmark | µs per call |")
    print("|---|---:|")
    for name, b in sorted(runs.items(), key=lambda item: natural(item[0])):
        if name.startswith(("createVm", "luau_compile")):
            print(f"| {name} | {micros(b):.1f} |")
    print("\n#### vmAlloc against malloc/realloc/free\n")
    print("| pattern | block bytes | vmAlloc ns | malloc ns | ratio |")
    print("|---|---:|---:|---:|---:|")
    for name, b in sorted(runs.items(), key=lambda item: natural(item[0])):
        m = re.match(r"vmAlloc/([^/]+)/(\d+)$", name)
        if m:
            plain = runs.get(f"malloc/{m.group(1)}/{m.group(2)}")
            if plain:
                print(f"| {m.group(1)} | {m.group(2)} | {micros(b) * 1e3:.1f} | {micros(plain) * 1e3:.1f} | "
                      f"{micros(b) / micros(plain):.2f} |")


def allocation_tables(runs):
    print("\n#### Heap allocations per frame (steady state)\n")
    print("| renderer | grid | host allocator requests, renderFrame | heap, renderFrame | "
          "of which in SDL_RenderPresent | heap, bare SDL calls | heap, all threads, renderFrame |")
    print("|---|---|---:|---:|---:|---:|---:|")
    rows = []
    for name, b in runs.items():
        m = re.match(r"allocations/renderFrame/([^/]+)/((\d+)x(\d+))$", name)
        if m:
            order = ["accelerated+vsync", "accelerated", "software"]
            rank = order.index(m.group(1)) if m.group(1) in order else len(order)
            rows.append((rank, int(m.group(3)) * int(m.group(4)), m.group(1), m.group(2), b))
    for _, _, renderer, grid, b in sorted(rows):
        bare = runs.get(f"allocations/floor/{renderer}/{grid}")
        bare_heap = f"{bare['heap_per_frame']:.2f}" if bare else "–"
        print(f"| {renderer} | {grid} | {b['host_requests_per_frame']:.2f} | {b['heap_per_frame']:.2f} | "
              f"{b['heap_in_present_per_frame']:.2f} | {bare_heap} | {b['heap_all_threads_per_frame']:.2f} |")
    print("\n#### Heap allocations per getkey wait (view::waitForKey, 19x10 grid)\n")
    print("| renderer | key | frames per wait | host allocator requests | heap, program thread | "
          "of which in SDL_RenderPresent | outside it, per frame drawn | heap, all threads | host live-block change |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, b in sorted(runs.items(), key=lambda item: natural(item[0])):
        m = re.match(r"allocations/waitForKey/([^/]+)/(.+)$", name)
        if m:
            frames = b["frames_per_wait"]
            outside = b["heap_per_wait"] - b["heap_in_present_per_wait"]
            per_frame = f"{outside / frames:.2f}" if frames > 0 else f"{outside:.2f} (no frame)"
            print(f"| {m.group(1)} | {m.group(2)} | {frames:.2f} | {b['host_requests_per_wait']:.2f} | "
                  f"{b['heap_per_wait']:.2f} | {b['heap_in_present_per_wait']:.2f} | {per_frame} | "
                  f"{b['heap_all_threads_per_wait']:.2f} | {b['host_live_blocks_change']:.0f} |")


def idle_table(path):
    """The key wait's idle pacing: median of the repetitions, and their range."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        m = re.match(r"idle/([^/]+)/([^/]+)", b["run_name"])
        if m and b["run_type"] == "iteration" and not b.get("error_occurred"):
            runs.setdefault((m.group(2), m.group(1)), []).append(b)
    if not runs:
        return
    print("\n#### Idle pacing of the key wait (19x10 grid)\n")
    print("| renderer | loop | frames per second | CPU ms per second (all threads) |")
    print("|---|---|---:|---:|")

    def spread(values, scale=1.0):
        values = [v * scale for v in values]
        return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})"

    order = ["accelerated+vsync", "accelerated", "software"]
    for (renderer, loop), bs in sorted(runs.items(), key=lambda item: (
            order.index(item[0][0]) if item[0][0] in order else len(order), item[0][1] != "waitForKey")):
        print(f"| {renderer} | {loop} | {spread([b['frames_per_s'] for b in bs])} | "
              f"{spread([b['cpu_s_per_s'] for b in bs], 1e3)} |")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in argv[1:]:
        context, runs = load(path)
        print(f"\n### {path}\n\n{context_line(context)}")
        idle = any(n.startswith("idle/") for n in runs)
        allocations = any(n.startswith("allocations/") for n in runs)
        if idle:
            idle_table(path)
        if allocations:
            allocation_tables(runs)
        if not idle and not allocations:
            frame_tables(runs)
            other_tables(runs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
