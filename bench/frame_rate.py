"""Frame-rate benchmark: every program in a real window (freeglut, Mesa's software renderer) on
an Xvfb of its own, for a fixed number of frames, several runs each, one program at a time.

usage: frame_rate.py [--build DIR] [--frames N] [--runs R] [--only NAME ...] [--out FILE]
                     [--profile NAME] [--profile-frames N]

Reports frames per second (the median of the runs, from the first to the last buffer swap, as
counted by the frame_tap preload library) and peak resident memory, and writes them with the
machine, the renderer and the date to docs/benchmarks.md. --profile runs one program under
callgrind and splits a frame's instructions between the GL driver (its immediate-mode calls and
vertices, and its pixel work), the maths library and the program's own code. On a terminal it
shows its progress on stderr.
"""

import argparse
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import callgrind  # noqa: E402
import demo_window  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from progress import Progress  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_once(build, name, frames, display, work_dir, wrapper=(), extra_env=None):
    """One run of `frames` frames: (frames per second, peak resident KB, renderer, page faults of the
    whole run, start-up included)."""
    report = os.path.join(work_dir, name + ".report")
    env = display.env({"LD_PRELOAD": os.path.join(build, "tools", "libframe_tap.so"),
                       "FRAME_TAP_EXIT_AFTER": str(frames), "FRAME_TAP_REPORT": report, **(extra_env or {})})
    process = subprocess.Popen([*wrapper, os.path.join(build, "bin", name)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{name} ended with status {process.returncode}")
    values = {}
    with open(report) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            values[key] = value
    drawn, seconds = int(values["frames"]), float(values["seconds"])
    return (drawn - 1) / seconds, usage.ru_maxrss, values.get("renderer", ""), usage.ru_minflt


def machine():
    model = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory_gb = int(f.readline().split()[1]) / 1024 / 1024
    return f"{model}, {os.cpu_count()} cores, {memory_gb:.0f} GB"


def self_costs(callgrind_out):
    """Instructions executed in each (object, function) of a callgrind output file, not counting
    what the function's callees executed."""
    costs = {}
    obj = function = "???"
    skip_next = False
    for key, value, line in callgrind.lines(callgrind_out):
        if key == "ob":
            obj = value
        elif key == "fn":
            function = value
        elif key == "calls":
            skip_next = True  # the next cost line is the callee's inclusive cost
        elif line[:1].isdigit() or line[:1] in "+-*":
            if skip_next:
                skip_next = False
                continue
            parts = line.split()
            if len(parts) > 1:
                costs[(obj, function)] = costs.get((obj, function), 0) + int(parts[1])
    return costs


def bucket_of(program, obj):
    library = obj.split("/")[-1]
    if library == program:
        return "ours"
    if library.startswith("libm."):
        return "maths"
    if "dri" in library or "gallium" in library or library.startswith(("libGL", "libglapi", "libLLVM")) \
            or library == "???":
        return "driver"
    return "other"


def instructions_per_frame(build, name, frames, work_dir, window=None):
    """Instructions per frame by bucket under callgrind: two runs of different lengths, so that
    start-up cancels out."""
    totals = []
    for count in (frames, 2 * frames):
        out = os.path.join(work_dir, f"callgrind.{count}")
        extra = {"FRAME_TAP_WINDOW": window} if window else {}
        with demo_window.VirtualDisplay() as display:
            run_once(build, name, count, display, work_dir,
                     ("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"), extra)
        buckets = {}
        for (obj, _function), cost in self_costs(out).items():
            bucket = bucket_of(name, obj)
            buckets[bucket] = buckets.get(bucket, 0) + cost
        totals.append(buckets)
    return {bucket: (totals[1].get(bucket, 0) - totals[0].get(bucket, 0)) / frames
            for bucket in set(totals[0]) | set(totals[1])}


def profile(build, name, frames, work_dir, progress):
    """Where one frame's instructions go. Mesa's driver has no symbols here, so its share is split
    by experiment: the same frames drawn in a 1 x 1 window cost the driver what the immediate-mode
    calls and the vertex work cost; the rest is filling and presenting 300 x 300 pixels."""
    step = "profile " + name
    progress.running(step, 0.0)
    full = instructions_per_frame(build, name, frames, work_dir)
    progress.running(step, 0.5)
    tiny = instructions_per_frame(build, name, frames, work_dir, "1x1")
    progress.finished(step)
    driver_calls = min(tiny.get("driver", 0), full.get("driver", 0))
    return {
        "GL driver: filling and presenting the 300 × 300 pixels": full.get("driver", 0) - driver_calls,
        "GL driver: the immediate-mode calls and their vertices (what a 1 × 1 window still costs)":
            driver_calls,
        "our code: the effect's arithmetic and the frame": full.get("ours", 0),
        "maths library: cos, sin, pow, sqrt": full.get("maths", 0),
        "other libraries (C library, X, freeglut)": full.get("other", 0),
    }


def effect_costs(build):
    """Nanoseconds per particle per frame of each program's own code (effect_cost, null GL)."""
    result = subprocess.run([os.path.join(build, "bin", "effect_cost"), "--benchmark_format=json",
                             "--benchmark_min_time=0.5", "--benchmark_repetitions=3",
                             "--benchmark_report_aggregates_only=true"], capture_output=True, text=True, check=True)
    costs = {}
    for run in json.loads(result.stdout)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            costs[run["run_name"]] = run["per_particle"] * 1e9
    return costs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    parser.add_argument("--profile", default="particles14", help="program to profile ('' for none)")
    parser.add_argument("--profile-frames", type=int, default=20)
    args = parser.parse_args()

    rows = [p for p in PROGRAMS if not args.only or p[0] in args.only]
    lines = []
    renderer = ""
    steps = len(rows) + bool(args.profile)  # of equal weight for the progress line: programs, profile
    with tempfile.TemporaryDirectory(prefix="frame-rate-") as work_dir, \
            Progress(steps, "frame rate") as progress:
        for name, _what, pool, primitive, *_gallery in rows:
            rates, peaks = [], []
            with demo_window.VirtualDisplay() as display:
                for run in range(args.runs):
                    progress.running(name, run / args.runs)
                    rate, peak, renderer, _faults = run_once(args.build, name, args.frames, display, work_dir)
                    rates.append(rate)
                    peaks.append(peak)
            line = (f"| `{name}` | {pool} | {primitive} | {statistics.median(rates):,.0f} | "
                    f"{min(rates):,.0f} – {max(rates):,.0f} | {max(peaks) / 1024:.1f} MB |")
            progress.finished(name)
            progress.print(line)
            lines.append(line)
        split = profile(args.build, args.profile, args.profile_frames, work_dir, progress) if args.profile else {}

    doc = [
        "# Benchmarks",
        "",
        f"Measured on {datetime.date.today().isoformat()} by `bench/frame_rate.py` on {machine()}, "
        f"renderer \"{renderer}\" (Mesa's software renderer on Xvfb, no GPU).",
        "",
        "## Frames per second in a real window",
        "",
        f"Each program ran {args.runs} times for {args.frames} frames in a 300 × 300 window; frames per "
        "second are counted from the first to the last buffer swap. Peak memory is the resident peak of "
        "the whole process (Mesa and the X client libraries included).",
        "",
        "| program | pool | primitive | frames/s (median) | range | peak memory |",
        "|---|---|---|---|---|---|",
        *lines,
    ]
    if split:
        total = sum(split.values())
        doc += ["", f"## Where the time goes in {args.profile}", "",
                f"Instructions per frame counted by callgrind (the difference between runs of "
                f"{args.profile_frames} and {2 * args.profile_frames} frames, so start-up cancels out), by "
                "where they were executed:", "",
                "| where | instructions per frame | share |", "|---|---|---|"]
        for bucket, count in sorted(split.items(), key=lambda item: -item[1]):
            doc.append(f"| {bucket} | {count:,.0f} | {100 * count / total:.1f} % |")
        pixels = 100 * split["GL driver: filling and presenting the 300 × 300 pixels"] / total
        calls = 100 * split["GL driver: the immediate-mode calls and their vertices (what a 1 × 1 window still costs)"] / total
        ours = 100 * split["our code: the effect's arithmetic and the frame"] / total
        doc += ["", f"So in {args.profile} the time goes to the software driver: {pixels:.0f} % of a frame's "
                f"instructions fill and present pixels and {calls:.0f} % take the immediate-mode calls and their "
                f"vertices, while our own per-particle arithmetic and the frame are {ours:.0f} %. "
                "`build/bin/effect_cost` measures that last part alone, per particle, against a null GL."]
    if not args.only:
        costs = effect_costs(args.build)
        doc += ["", "## Our own code per particle", "",
                "`build/bin/effect_cost` runs each program's real `display` against a null GL layer (the "
                "test's recording layer with recording off) and reports the time per particle per frame "
                "(median of 3 repetitions): the effect's arithmetic and the frame, without the driver.", "",
                "| program | ns per particle per frame |", "|---|---|"]
        doc += [f"| `{name}` | {costs[name]:.1f} |" for name in costs]
        doc += ["", "particles06 costs more than twice as much as its siblings particles05 and 07: its colour rule takes a "
                "cosine, a sine and another cosine of the brightness for every particle, on top of the fade's "
                "cosine (callgrind puts the maths library's cosine first in its profile). That is the rule "
                "itself, not waste, so it stays. The textured squares (particles02, 03) make 12 GL calls per "
                "particle where points make 4."]
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    if os.path.exists(args.out):  # sections other scripts write here (<!-- name --> to <!-- /name -->) stay
        with open(args.out) as f:
            for section in re.finditer(r"<!-- (\w[^>]*?) -->.*?<!-- /\1 -->", f.read(), re.S):
                doc += ["", section.group(0)]
    with open(args.out, "w") as f:
        f.write("\n".join(doc) + "\n")
    print("wrote", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
