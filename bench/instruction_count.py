"""Instruction counts: our own work per particle per frame, counted by callgrind in the real
programs, apart from the GL driver.

usage: instruction_count.py [--build DIR] [--only NAME ...] [--jobs N] [--frames N]
                            [--section MARKER --title TEXT] [--out FILE | --no-write]

Each program runs twice under valgrind's callgrind, in its 300 x 300 window with Mesa on an Xvfb
of its own (one Xvfb per run), with the frame_tap preload library ending it after N and after
2N frames (20 and 40; particles14 4 and 8) and holding its frame clock to a fixed 16 ms a frame,
so that both runs draw the same frames. The instructions counted are those executed in our own
code in the program's executable (the frame, the effect, the program unit: every function with a
source line in frame/, effects/ or programs/ of the tree the build was made from) and those
executed in libm under the calls that code makes; the driver, and the driver's own calls into
libm, are left out. The difference between the two runs, divided by N and by the pool size, is
the cost of one particle in one frame, the frame's own work shared out over the pool; start-up
and the end of the run cancel out.

A build that draws through the immediate-mode layer has the layer in the executable: its
functions (all the executable's others) are counted apart, with the libm they call, and given
per vertex, over the glVertex3f calls our code makes.

Every count is exact and the same on every run of the same build: the programs draw no random
number that the clock or the display could change. --build points at any build tree; the
section written in docs/benchmarks.md is marked (--section) and replaced in place, the rest of
the file is left as it is. With --only (or --no-write) the table is printed, not written.
"""

import argparse
import collections
import concurrent.futures
import datetime
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import callgrind  # noqa: E402
import demo_window  # noqa: E402
from doc_sections import write_section  # noqa: E402
from programs import PROGRAMS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAMES = 20  # frames of the shorter run; the longer one draws twice as many
SHORT_FRAMES = {"particles14": 4}  # its 10000 streaks make every frame long under callgrind
STEP_MS = 16  # milliseconds the fixed frame clock advances per frame (the timed programs)
LAYER_DIR = "portable-gl"  # the immediate-mode layer's sources, in a build that draws through it
SECTION = "instruction-count"  # marker of the section this script writes in docs/benchmarks.md

# What a plain hand-written loop drawing the very same calls needs, instructions per particle
# per frame, counted the same way: the figures every program is to stay at or below.
TARGETS = {
    "particles01": 59, "particles02": 101, "particles03": 104, "particles04": 56, "particles05": 142,
    "particles06": 312, "particles07": 146, "particles08": 154, "particles09": 158, "particles10": 151,
    "particles11": 158, "particles12": 177, "particles13": 109, "particles14": 109, "particles15": 102,
    "particles16": 102, "particles17": 102, "particles18": 126, "particles19": 149, "particles20": 142,
    "particles21": 142, "particles22": 143,
}


def callgrind_costs(path, executable, own_dirs):
    """What one callgrind output file counted, by whose work it was: "ours" (the functions of the
    executable with source lines in own_dirs: the frame, the effects, the programs), "layer" (the
    executable's other functions, when it has the immediate-mode layer built in), "ours libm" and
    "layer libm" (libm under the calls each makes), and "vertices" (glVertex3f calls from ours)."""
    functions = collections.defaultdict(collections.Counter)  # the executable's, by name
    ours = set()  # those with a source line of our own
    obj = callee_obj = callee_fn = function = None
    code_file = ""
    call_cost_follows = False
    for key, value, line in callgrind.lines(path):
        if key in callgrind.TABLES:
            if key in ("fl", "fi", "fe"):
                code_file = value  # the source of the lines that follow
            if key == "ob":
                obj, callee_obj = value, None
            elif key == "fn":
                function = value if obj == executable else None
            if function and key in ("fn", "fi", "fe") and code_file.startswith(own_dirs):
                ours.add(function)
            if key == "cob":
                callee_obj = value
            elif key == "cfn":
                callee_fn = value
        elif key == "calls":
            call_cost_follows = True  # the next cost line is the callee's inclusive cost
            if function and callee_fn == "glVertex3f":
                functions[function]["vertices"] += int(value.split()[0])
        elif line[:1].isdigit() or line[:1] in "+-*":
            parts = line.split()
            cost = int(parts[1]) if len(parts) > 1 else 0
            if call_cost_follows:
                if function and os.path.basename(callee_obj or obj).startswith("libm."):
                    functions[function]["libm"] += cost
                call_cost_follows, callee_obj = False, None
            elif function:
                functions[function]["self"] += cost
    # Through the layer, the executable defines GL itself; otherwise all of it is ours (its PLT
    # jumps into GL and libm included, where the build has them).
    layered = "glVertex3f" in functions
    counts = collections.Counter()
    for name, cost in functions.items():
        whose = "ours" if name in ours or not layered else "layer"
        counts[whose] += cost["self"]
        counts[whose + " libm"] += cost["libm"]
        counts["vertices"] += cost["vertices"] if whose == "ours" else 0
    return counts


def source_root(build):
    """The source tree the build was made from."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return next(line.split("=", 1)[1].strip() for line in f if line.startswith("CMAKE_HOME_DIRECTORY:"))


def source_dirs(build):
    """Our own code's directories in the source tree the build was made from."""
    return tuple(os.path.join(source_root(build), part) + os.sep for part in ("frame", "effects", "programs"))


def counted_run(build, name, frames, work_dir):
    """One run of `frames` frames under callgrind on an Xvfb of its own: its callgrind_costs."""
    out = os.path.join(work_dir, f"callgrind.{name}.{frames}")
    report = os.path.join(work_dir, f"{name}.{frames}.report")
    executable = os.path.realpath(os.path.join(build, "bin", name))
    with demo_window.VirtualDisplay() as display:
        env = display.env({"LD_PRELOAD": os.path.join(build, "tools", "libframe_tap.so"),
                           "FRAME_TAP_EXIT_AFTER": str(frames), "FRAME_TAP_STEP_MS": str(STEP_MS),
                           "FRAME_TAP_REPORT": report})
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", executable], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(report) as f:
        drawn = int(f.readline().split()[1])
    if drawn != frames:
        raise RuntimeError(f"{name} drew {drawn} frames, not {frames}")
    return callgrind_costs(out, executable, source_dirs(build))


def per_frame(build, name, work_dir, frames):
    """What one frame of a program counts, start-up and exit cancelled out: the difference between
    a run of n and one of 2n frames, over n."""
    n = SHORT_FRAMES.get(name, frames)
    shorter, longer = (counted_run(build, name, count, work_dir) for count in (n, 2 * n))
    return {key: (longer[key] - shorter[key]) / n for key in set(shorter) | set(longer)}


def section(rows, title, command, frames):
    """The marked section of docs/benchmarks.md: rows of (name, pool, per_frame counts)."""
    layered = any(counts.get("layer", 0) > 0 for _name, _pool, counts in rows)
    lines = [
        f"## {title}",
        "",
        f"Counted on {datetime.date.today().isoformat()} by `{command}`: callgrind's instructions executed in "
        "our own code (the frame, the effect and the program unit: the executable's functions with a source "
        "line in `frame/`, `effects/` or `programs/`) and in libm under the calls that code makes, in the "
        "real program in its 300 × 300 window on an Xvfb of its own; the GL driver is left out. Each program "
        f"ran {frames} and {2 * frames} frames (particles14 {SHORT_FRAMES['particles14']} and "
        f"{2 * SHORT_FRAMES['particles14']}) with the frame clock held to {STEP_MS} ms a frame; the "
        "difference, divided by the extra frames and by the pool, is one particle's share of a frame, the "
        "frame's own work included. The counts are exact: every run of the same build gives the same "
        "figures. The target is the figure set for each program: what a plain hand-written loop drawing the "
        "very same calls needs, counted the same way.",
    ]
    if layered:
        lines += ["", f"The build draws through the immediate-mode layer (`{LAYER_DIR}/`), linked into each "
                  "program: its functions are counted apart, with the libm it calls, per vertex the program "
                  "hands it (glVertex3f calls per frame), swap and draw call included."]
    header = "| program | pool | our code | libm | ours | target | ours / target |"
    rule = "|---|---|---|---|---|---|---|"
    if layered:
        header += " vertices per frame | layer per vertex |"
        rule += "---|---|"
    lines += ["", header, rule]
    for name, pool, counts in rows:
        own, maths = counts.get("ours", 0) / pool, counts.get("ours libm", 0) / pool
        total = (counts.get("ours", 0) + counts.get("ours libm", 0)) / pool
        target = TARGETS.get(name)
        ratio = f"{total / target:.2f}" if target else "–"
        row = f"| `{name}` | {pool} | {own:.1f} | {maths:.1f} | {total:.1f} | {target or '–'} | {ratio} |"
        if layered:
            vertices = counts.get("vertices", 0)
            layer = counts.get("layer", 0) + counts.get("layer libm", 0)
            row += f" {vertices:,.0f} | {layer / vertices:.1f} |" if vertices else " 0 | – |"
        lines.append(row)
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="programs counted at once, each run on its own Xvfb")
    parser.add_argument("--frames", type=int, default=FRAMES, help="frames of the shorter run")
    parser.add_argument("--section", default=SECTION, help="marker of the section written")
    parser.add_argument("--title", default="Our own instructions per particle per frame")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    parser.add_argument("--no-write", action="store_true", help="print the table only")
    args = parser.parse_args()

    rows = [(name, pool) for name, _what, pool, *_rest in PROGRAMS if not args.only or name in args.only]
    counted = []
    with tempfile.TemporaryDirectory(prefix="instruction-count-") as work_dir:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as executor:
            futures = [executor.submit(per_frame, args.build, name, work_dir, args.frames) for name, _pool in rows]
            for (name, pool), future in zip(rows, futures):
                counts = future.result()
                counted.append((name, pool, counts))
                ours = (counts.get("ours", 0) + counts.get("ours libm", 0)) / pool
                print(f"{name}: {ours:.1f} instructions per particle per frame (target {TARGETS.get(name)})",
                      flush=True)

    command = "python3 bench/instruction_count.py"
    build = os.path.relpath(os.path.realpath(args.build), os.path.realpath(source_root(args.build)))
    if build != "build":
        command += f" --build {build if not build.startswith('..') else args.build}"
    if args.section != SECTION:
        command += f" --section {args.section} --title \"{args.title}\""
    text = section(counted, args.title, command, args.frames)
    if args.no_write or args.only:
        print(text)
    else:
        write_section(args.out, args.section, text)
        print("wrote", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
