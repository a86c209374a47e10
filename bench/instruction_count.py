"""Instruction counts: our own work per particle per frame, counted by callgrind in the real
programs, apart from the GL driver.

usage: instruction_count.py [--build DIR] [--only NAME ...] [--jobs N] [--frames N]
                            [--title TEXT] [--out FILE | --no-write]

Each program runs twice under valgrind's callgrind, in its 300 x 300 window with Mesa on an Xvfb
of its own (one Xvfb per run), with the frame_tap preload library ending it after N and after
2N frames (20 and 40; particles14 4 and 8) and holding its frame clock to a fixed 16 ms a frame,
so that both runs draw the same frames. The instructions counted are those executed in the
program's own executable (the frame, the effect, the program unit) and those executed in libm
on its behalf (the calls from the executable into libm, with whatever libm runs inside them);
the driver's own calls into libm are left out. The difference between the two runs, divided by
N and by the pool size, is the cost of one particle in one frame, the frame's own work shared
out over the pool; start-up and the end of the run cancel out.

Every count is exact and the same on every run of the same build: the programs draw no random
number that the clock or the display could change. --build points at any build tree, so the
same table can be made for another build of the programs; the section it writes in
docs/benchmarks.md is marked and replaced in place, the rest of the file is left as it is.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import demo_window  # noqa: E402
from programs import PROGRAMS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAMES = 20  # frames of the shorter run; the longer one draws twice as many
SHORT_FRAMES = {"particles14": 4}  # its 10000 streaks make every frame long under callgrind
STEP_MS = 16  # milliseconds the fixed frame clock advances per frame (the timed programs)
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


def callgrind_costs(path, executable):
    """(instructions executed in `executable`, instructions executed in libm under calls made from
    `executable`) in one callgrind output file."""
    names = {}  # compressed names: ("ob" or "fn", id) -> name; callee lines share the tables
    own = maths = 0
    obj = callee_obj = None
    call_cost_follows = False
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key in ("ob", "cob", "fn", "cfn"):
                match = re.match(r"\((\d+)\)(?: (.*))?", value)
                if match:
                    ident = (key[-2:], match.group(1))
                    if match.group(2) is not None:
                        names[ident] = match.group(2)
                    value = names.get(ident, "???")
                if key == "ob":
                    obj, callee_obj = value, None
                elif key == "cob":
                    callee_obj = value
            elif key == "calls":
                call_cost_follows = True  # the next cost line is the callee's inclusive cost
            elif line[:1].isdigit() or line[:1] in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                in_executable = obj == executable
                if call_cost_follows:
                    callee = callee_obj or obj
                    if in_executable and os.path.basename(callee).startswith("libm."):
                        maths += cost
                    call_cost_follows, callee_obj = False, None
                elif in_executable:
                    own += cost
    return own, maths


def counted_run(build, name, frames, work_dir):
    """One run of `frames` frames under callgrind on an Xvfb of its own: (executable, libm)."""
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
    return callgrind_costs(out, executable)


def per_particle(build, name, pool, work_dir, frames):
    """Instructions per particle per frame of one program: (executable, libm)."""
    short = SHORT_FRAMES.get(name, frames)
    (own1, maths1), (own2, maths2) = (counted_run(build, name, n, work_dir) for n in (short, 2 * short))
    return (own2 - own1) / short / pool, (maths2 - maths1) / short / pool


def section(rows, title, command, frames):
    lines = [
        f"<!-- {SECTION} -->",
        f"## {title}",
        "",
        f"Counted on {datetime.date.today().isoformat()} by `{command}`: callgrind's instructions executed in "
        "the program's own executable (frame, effect and program unit) and in libm under the calls it makes "
        "there, in the real program in its window on an Xvfb of its own, the driver left out. Each program "
        f"ran {frames} and {2 * frames} frames (particles14 {SHORT_FRAMES['particles14']} and "
        f"{2 * SHORT_FRAMES['particles14']}) with the frame clock held to {STEP_MS} ms a frame; the "
        "difference, divided by the extra frames and by the pool, is one particle's share of a frame. "
        "The counts are exact: every run of the same build gives the same figures. The target is what a "
        "plain hand-written loop drawing the very same calls needs, counted the same way.",
        "",
        "| program | pool | executable | libm | ours | target | ours / target |",
        "|---|---|---|---|---|---|---|",
    ]
    for name, pool, own, maths in rows:
        total = own + maths
        target = TARGETS.get(name)
        ratio = f"{total / target:.2f}" if target else "–"
        lines.append(f"| `{name}` | {pool} | {own:.1f} | {maths:.1f} | {total:.1f} | {target or '–'} | {ratio} |")
    lines.append(f"<!-- /{SECTION} -->")
    return "\n".join(lines)


def write_section(path, text):
    """Replaces this script's marked section of `path`, or appends it."""
    doc = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
    pattern = re.compile(rf"<!-- {SECTION} -->.*?<!-- /{SECTION} -->", re.S)
    doc = pattern.sub(lambda _: text, doc) if pattern.search(doc) else doc.rstrip("\n") + "\n\n" + text + "\n"
    with open(path, "w") as f:
        f.write(doc)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="programs counted at once, each run on its own Xvfb")
    parser.add_argument("--frames", type=int, default=FRAMES, help="frames of the shorter run")
    parser.add_argument("--title", default="Our own instructions per particle per frame")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    parser.add_argument("--no-write", action="store_true", help="print the table only")
    args = parser.parse_args()

    rows = [(name, pool) for name, _what, pool, *_rest in PROGRAMS if not args.only or name in args.only]
    with tempfile.TemporaryDirectory(prefix="instruction-count-") as work_dir:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(per_particle, args.build, name, count, work_dir, args.frames)
                       for name, count in rows]
            counted = []
            for (name, count), future in zip(rows, futures):
                own, maths = future.result()
                counted.append((name, count, own, maths))
                target = TARGETS.get(name)
                print(f"{name}: {own + maths:.1f} instructions per particle per frame "
                      f"({own:.1f} executable, {maths:.1f} libm; target {target})", flush=True)

    command = "python3 bench/instruction_count.py"
    if os.path.realpath(args.build) != os.path.realpath(os.path.join(ROOT, "build")):
        command += f" --build {args.build}"
    text = section(counted, args.title, command, args.frames)
    if args.no_write or args.only:
        print(text)
    else:
        write_section(args.out, text)
        print("wrote", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
