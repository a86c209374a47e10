"""The immediate-mode layer's own instructions per vertex on its heaviest workloads, beside a plain
store-and-draw loop's, counted by callgrind.

usage: layer_cost.py [--build DIR] [--only WORKLOAD ...] [--frames N] [--out FILE | --no-write]

bench/layer_workloads draws each workload (lines: 10,000 coloured segments in one glBegin, as
particles14; points: 1,000 one-point glBegin/glEnd blocks, as particles01; quads: 100 textured
squares of their own glBegin/glEnd, as particles02; binds: 16,000 texture names bound in turn)
through the layer on its null backend, and through bench/plain_loop.cpp. Each runs under callgrind
for N and 2N frames (3 and 6); the difference, over N frames and the vertices (blocks, binds) of a
frame, is what one costs, start-up cancelled out. Counted: the instructions executed in the
executable's functions but the workloads' own (the layer, with what the compiler inlined into
it), or in the plain loop's; the C library's copies are left out, as is the driver (there is none). The
counts are exact: every run gives the same figures. The table is written into
docs/benchmarks.md between its markers (with --only or --no-write, printed).
"""

import argparse
import collections
import datetime
import os
import platform
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import callgrind  # noqa: E402
from doc_sections import write_section  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECTION = "layer-cost"  # marker of this script's section in docs/benchmarks.md
FRAMES = 3  # frames of the shorter run; the longer one draws twice as many

# Each workload: what is counted per frame, and the figures measured for two well-known
# immediate-mode layers over shaders (sokol_gl through sgl_v3f_c4b, and rlgl), counted the same way.
WORKLOADS = {
    "lines": ("vertex", 20000, 44.3, 94.1),
    "points": ("one-point block", 1000, 127.1, 195.9),
    "quads": ("given vertex", 400, 85.0, 105.4),
    "binds": ("bind", 16000, None, None),
}  # fmt: skip


def own_instructions(path, executable, plain):
    """Instructions executed in the functions of `executable` that are the plain loop's (plain) or
    the layer's: every function there but the workloads' own (the C runtime's few cancel out)."""
    total = 0
    obj = code_file = ""
    counted = call_cost_follows = False
    for key, value, line in callgrind.lines(path):
        if key == "ob":
            obj = value
        elif key == "fl":
            code_file = value  # the file of the function named next
        elif key == "fn":
            in_plain_loop = code_file.endswith("bench/plain_loop.cpp")
            in_bench = "/bench/" in code_file
            counted = obj == executable and (in_plain_loop if plain else not in_bench)
        elif key == "calls":
            call_cost_follows = True  # the next cost line is the callee's inclusive cost
        elif line[:1].isdigit() or line[:1] in "+-*":
            if call_cost_follows:
                call_cost_follows = False
            elif counted:
                parts = line.split()
                total += int(parts[1]) if len(parts) > 1 else 0
    return total


def counted_run(build, workload, frames, plain, work_dir):
    out = os.path.join(work_dir, f"callgrind.{workload}.{frames}.{'plain' if plain else 'layer'}")
    command = [os.path.join(build, "bin", "layer_workloads"), workload, str(frames)] + (["--plain"] if plain else [])
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return own_instructions(out, os.path.realpath(command[0]), plain)


def per_unit(build, workload, frames, plain, work_dir):
    """What one vertex (block, bind) of the workload costs, start-up and exit cancelled out."""
    short = counted_run(build, workload, frames, plain, work_dir)
    long = counted_run(build, workload, 2 * frames, plain, work_dir)
    return (long - short) / (frames * WORKLOADS[workload][1])


def fmt(value):
    return "—" if value is None else f"{value:.1f}"


def table(rows, frames):
    today = datetime.date.today().isoformat()
    lines = [
        "## The layer's own cost per vertex",
        "",
        f"Counted on {today} by `python3 bench/layer_cost.py` on {platform.machine()}: callgrind's instructions "
        f"executed in the layer's own functions (`portable-gl/`, with what the compiler inlined into them) on "
        f"its null backend, per vertex the workload gives (per block for the points, per bind for the "
        f"texture names), the difference between runs of {frames} and {2 * frames} frames. The plain loop "
        f"(`bench/plain_loop.cpp`) stores the same vertices with one test for room and draws nothing; "
        f"sokol_gl and rlgl are the figures measured for those layers on the same workloads.",
        "",
        "| workload | counted per | ours | sokol_gl | rlgl | plain loop |",
        "|---|---|---|---|---|---|",
    ]
    for name, (ours, plain) in rows.items():
        unit, _, sokol, rlgl = WORKLOADS[name]
        lines.append(f"| {name} | {unit} | {fmt(ours)} | {fmt(sokol)} | {fmt(rlgl)} | {fmt(plain)} |")
    lines += [
        "",
        "Where a vertex's instructions go: `glVertex3f` stores the position and the current colour and "
        "texture coordinate at the end of the batch after one test for room, sums x - x over its "
        "coordinates (0 unless one is not finite) and counts down the vertices its primitive still "
        "needs (about 23); `glColor3f` stores four floats (the shader clamps them); once per primitive "
        "the mode's assembler checks that sum and the shade model and makes the primitive part of the "
        "batch (a quad is rewritten into two triangles there: three vertices copied). A one-point block "
        "adds `glBegin` and `glEnd`, about 30 together. A bind finds the name in a hash table: the "
        "same with 16,000 names as with one, where a search along the names took 0.45 s for 16,000 binds.",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build tree with bin/layer_workloads")
    parser.add_argument("--only", nargs="+", choices=list(WORKLOADS), help="count these workloads only")
    parser.add_argument("--frames", type=int, default=FRAMES, help="frames of the shorter run")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"), help="Markdown file to write")
    parser.add_argument("--no-write", action="store_true", help="print the table, write nothing")
    args = parser.parse_args()
    names = args.only or list(WORKLOADS)
    rows = collections.OrderedDict()
    with tempfile.TemporaryDirectory(prefix="layer-cost-") as work_dir:
        for name in names:
            ours = per_unit(args.build, name, args.frames, False, work_dir)
            plain = per_unit(args.build, name, args.frames, True, work_dir)
            rows[name] = (ours, plain)
            print(f"{name}: ours {ours:.1f}, plain loop {plain:.1f} instructions per {WORKLOADS[name][0]}")
    text = table(rows, args.frames)
    if args.only or args.no_write:
        print(text)
        return
    write_section(args.out, SECTION, text)


if __name__ == "__main__":
    main()
