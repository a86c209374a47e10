"""Frame rates of both builds side by side: every program built for GL 1.1 and through the
immediate-mode layer, run in turn in one session, so both see the same machine at the same time.

usage: frame_rate_both.py --reference DIR --portable DIR [--frames N] [--runs R] [--only NAME ...]
                          [--instructions] [--jobs N] [--hold-heap] [--out FILE]

Each run is one program in a real window (freeglut, Mesa's software renderer) on an Xvfb of its
own for a fixed number of frames, timed from the first to the last buffer swap by the frame_tap
preload library, as bench/frame_rate.py times them. The runs of the two builds alternate (GL 1.1
first in odd runs, the layer first in even ones), so a machine that slows down or speeds up during
the session weighs on both alike. Writes the table of medians and their ratio into the
"both builds" section of docs/benchmarks.md, and with it our own cost per particle through the
layer against a null GL beside the same cost against the recording layer's null GL.

--hold-heap runs both builds with glibc keeping the memory freed rather than giving it back to the
kernel, so that memory a frame frees and the next takes again costs no page faults: Mesa's software
renderer frees and takes again about a megabyte of a busy frame's work, and whether glibc gives it
back depends on what the process freed before.

--instructions also counts, under callgrind, the instructions a frame of every program costs in
each build (as bench/frame_rate.py --profile counts them), which no other load on the machine
changes; these runs go --jobs at a time, each on an Xvfb of its own.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import demo_window  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from frame_rate import instructions_per_frame, machine, run_once  # noqa: E402
from doc_sections import write_section  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COUNTED_FRAMES = 20  # frames of the shorter callgrind run; the longer has twice as many
FRAME_STEP_MS = 16   # ms the fixed clock advances per frame in the counted runs, as a 60 Hz display's refresh
SECTION = "both builds"  # the marked section of the output file this script owns
# With --hold-heap, glibc keeps what is freed (up to 64 MB at the top of the heap, and blocks of up to
# 32 MB taken from the heap rather than mapped on their own) instead of giving it back to the kernel.
HELD_HEAP = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864"


def rates(reference, portable, name, frames, runs, work_dir, extra_env=None):
    """({build: [frames per second of each run]}, {build: [page faults per frame of each run]},
    renderer), the two builds' runs alternating."""
    builds = [("reference", reference), ("portable", portable)]
    measured = {"reference": [], "portable": []}
    faulted = {"reference": [], "portable": []}
    renderer = ""
    for run in range(runs):
        for key, build in builds if run % 2 == 0 else reversed(builds):
            with demo_window.VirtualDisplay() as display:
                rate, _peak, renderer, faults = run_once(build, name, frames, display, work_dir, extra_env=extra_env)
            measured[key].append(rate)
            faulted[key].append(faults / frames)
    return measured, faulted, renderer


def instructions(reference, portable, name, work_dir):
    """{build: (instructions per frame, of them in the program's own binary)} under callgrind."""
    result = {}
    for key, build in (("reference", reference), ("portable", portable)):
        with tempfile.TemporaryDirectory(dir=work_dir) as run_dir:
            buckets = instructions_per_frame(build, name, COUNTED_FRAMES, run_dir)
        result[key] = (sum(buckets.values()), buckets.get("ours", 0))
    return result


def per_particle_costs(binary):
    """{program: nanoseconds per particle per frame} from one of our Google Benchmark binaries."""
    result = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.5",
                             "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                            capture_output=True, text=True, check=True)
    return {run["run_name"]: run["per_particle"] * 1e9 for run in json.loads(result.stdout)["benchmarks"]
            if run.get("aggregate_name") == "median"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True, help="the default (GL 1.1) build tree")
    parser.add_argument("--portable", required=True, help="the build tree through the layer")
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--instructions", action="store_true", help="also count instructions per frame")
    parser.add_argument("--hold-heap", action="store_true",
                        help="run both builds with glibc keeping freed memory (no page faults for reused memory)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="callgrind runs at once")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    chosen = [p for p in PROGRAMS if not args.only or p[0] in args.only]
    lines, ratios, per_round = [], {}, {}
    renderer = ""
    counted = {}
    with tempfile.TemporaryDirectory(prefix="frame-rate-both-") as work_dir:
        if args.instructions:
            # Mesa's shader cache on disk would let the longer run skip compiles the shorter one paid for,
            # and the difference of the two would no longer be frames alone. The fixed clock gives the timed
            # programs the same frames in both builds, however slowly callgrind runs them.
            os.environ["MESA_SHADER_CACHE_DISABLE"] = "true"
            os.environ["FRAME_TAP_STEP_MS"] = str(FRAME_STEP_MS)
            with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
                names = [row[0] for row in chosen]
                for name, result in zip(names, pool.map(
                        lambda name: instructions(args.reference, args.portable, name, work_dir), names)):
                    counted[name] = result
                    print(name, result, flush=True)
            del os.environ["MESA_SHADER_CACHE_DISABLE"], os.environ["FRAME_TAP_STEP_MS"]
        for name, _what, pool, primitive, *_gallery in chosen:
            measured, faulted, renderer = rates(args.reference, args.portable, name, args.frames, args.runs, work_dir,
                                                {"GLIBC_TUNABLES": HELD_HEAP} if args.hold_heap else None)
            gl11, layer = statistics.median(measured["reference"]), statistics.median(measured["portable"])
            faults = {key: statistics.median(runs) for key, runs in faulted.items()}
            ratios[name] = layer / gl11
            # Each round's two runs ran one after the other: their ratio leaves out how the machine drifted.
            paired = statistics.median(p / r for p, r in zip(measured["portable"], measured["reference"]))
            per_round[name] = paired
            spread = {key: f"{min(runs):,.0f} – {max(runs):,.0f}" for key, runs in measured.items()}
            line = (f"| `{name}` | {pool} | {primitive} | {gl11:,.0f} | {spread['reference']} | {layer:,.0f} | "
                    f"{spread['portable']} | {ratios[name]:.2f} | {paired:.2f} | {faults['reference']:,.0f} | "
                    f"{faults['portable']:,.0f} |")
            print(line, flush=True)
            lines.append(line)

    median_ratio = statistics.median(ratios.values())
    slower = [name for name, ratio in ratios.items() if ratio < 1.0]
    slower_per_round = [name for name, ratio in per_round.items() if ratio < 1.0]
    doc = [
        "## Both builds side by side: GL 1.1 and the immediate-mode layer",
        "",
        f"Measured on {datetime.date.today().isoformat()} by `bench/frame_rate_both.py` on {machine()}, "
        f"renderer \"{renderer}\". Each program ran {args.runs} times for {args.frames} frames in each build, "
        "the two builds' runs alternating; frames per second as above (median of the runs), and the ratio "
        "of the layer's median to GL 1.1's (above 1: the layer is faster). Each round runs both builds one "
        "after the other; \"per round\" is the median of the rounds' own ratios, which leaves out how the "
        "machine's speed drifted from round to round (on a shared machine, by up to a fifth in a minute). "
        "The page faults are the median run's, per frame, start-up's included: a program that takes no fresh "
        "memory while it runs shows only that share."
        + (f" Both builds ran with `GLIBC_TUNABLES={HELD_HEAP}`: glibc kept the memory freed." if args.hold_heap
           else ""),
        "",
        "| program | pool | primitive | GL 1.1 frames/s | range | layer frames/s | range | ratio | per round "
        "| GL 1.1 page faults | layer page faults |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
        *lines,
        "",
        f"Median ratio over the programs: {median_ratio:.2f} (per round: {statistics.median(per_round.values()):.2f}). "
        + (f"Slower through the layer: {', '.join(slower)}." if slower else "No program is slower through the layer.")
        + (f" Per round: {', '.join(slower_per_round)}." if slower_per_round else " Per round, none."),
    ]

    if counted:
        doc += ["", "### Instructions per frame", "",
                f"Counted by callgrind in each build (the difference between runs of {COUNTED_FRAMES} and "
                f"{2 * COUNTED_FRAMES} frames, so start-up cancels out; the timed programs on a fixed clock "
                f"of {FRAME_STEP_MS} ms a frame, so both builds draw the same frames), all threads and libraries "
                "together: the work a frame costs, whatever else the machine is doing. \"in the program\" is what "
                "runs in the program's own binary: our code, and in the layer build the layer too. The ratio is GL "
                "1.1's count over the layer's (above 1: the layer does less work).", "",
                "| program | GL 1.1 | in the program | layer | in the program | ratio |", "|---|---|---|---|---|---|"]
        for name, result in counted.items():
            (gl11, gl11_ours), (layer, layer_ours) = result["reference"], result["portable"]
            doc.append(f"| `{name}` | {gl11:,.0f} | {gl11_ours:,.0f} | {layer:,.0f} | {layer_ours:,.0f} | "
                       f"{gl11 / layer:.2f} |")
        work_ratios = [result["reference"][0] / result["portable"][0] for result in counted.values()]
        doc += ["", f"Median ratio of the counts: {statistics.median(work_ratios):.2f}."]

    layer_cost = os.path.join(args.portable, "bin", "effect_cost_layer")
    if not args.only and os.path.exists(layer_cost):
        ours = per_particle_costs(os.path.join(args.reference, "bin", "effect_cost"))
        through = per_particle_costs(layer_cost)
        doc += ["", "### Our own code per particle, through the layer", "",
                "`effect_cost_layer` runs each program's real `display` through the layer onto its null backend "
                "(every call it would make on the GL accepted and dropped), beside `effect_cost`, which runs the "
                "same frames against the recording layer's null GL: the difference is what the layer itself "
                "costs per particle (recording the vertices, batching them, uploading the batch), without any "
                "driver. Median of 3 repetitions, nanoseconds per particle per frame.", "",
                "| program | without the layer | through the layer | the layer's share |", "|---|---|---|---|"]
        for name in ours:
            if name in through:
                doc.append(f"| `{name}` | {ours[name]:.1f} | {through[name]:.1f} | {through[name] - ours[name]:.1f} |")

    write_section(args.out, SECTION, "\n".join(doc))
    print("wrote", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
