"""Browser benchmark: a frame's work in two web builds of the programs, measured in turn, so that
both see the same load on the machine.

usage: frame_work_pair.py --before DIR --after DIR [--label TEXT] [--rounds N] [--seconds S]
                          [--module-rounds M] [--only NAME ...] [--out FILE]

Every program's page from the build before and from the build after is measured as
frame_rate.py measures it (1 s to warm up, then S seconds of display refreshes; a frame's work is
the mean time of the program's display call in its worker), in one browser on every core, the two
builds alternately, N rounds; each build's figure is the median of its rounds, and the change is
the after's over the before's. The page's figure is mostly WebGL's drawing, read on the worker's
coarse clock; beside it each module alone (module_frames.mjs: the program's and the layer's own
code in Node.js, timed to the microsecond), M rounds, and the program's .wasm in each build, as
served and compressed (gzip -9). Writes the "frame-work-pair" section of docs/benchmarks.md, the
label saying what the two builds differ by.
"""

import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import frame_rate  # noqa: E402
from frame_rate import PROGRAMS, SiteServer, chromium, machine_line, write_section  # noqa: E402

SECTION = "frame-work-pair"  # the marked section of the output file this script owns
MODULE_FRAMES = 20000  # frames of each module_frames.mjs round (the lightest programs draw one in a microsecond)
NODE = os.environ.get("PARTICLES_NODE", "node")


def measure(browser, url, seconds):
    """A frame's work live, ms, as frame_rate.py measures it."""
    return frame_rate.measure(browser, url, seconds)["work_ms"]


def module_work(before, after, rounds):
    """Each module's own work a frame, ms, in Node.js with do-nothing imports (module_frames.mjs):
    [the before's rounds, the after's]."""
    output = subprocess.run([NODE, os.path.join(HERE, "module_frames.mjs"), str(MODULE_FRAMES), str(rounds),
                             before, after], check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--before", required=True, help="the web build tree before the change")
    parser.add_argument("--after", required=True, help="the web build tree after it")
    parser.add_argument("--label", default="the two builds")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--module-rounds", type=int, default=7)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    rows = [row for row in PROGRAMS if not args.only or row[0] in args.only]
    work = {name: {"before": [], "after": []} for name, *_ in rows}
    alone = {}  # the modules alone: {name: {"before": [ms], "after": [ms]}}
    loads = [os.getloadavg()[0]]
    with chromium.Browser() as browser, SiteServer(os.path.join(args.before, "site")) as before, \
            SiteServer(os.path.join(args.after, "site")) as after:
        for round_ in range(args.rounds):
            for name, *_ in rows:
                # The order within a pair alternates, so neither build is always the warmer.
                pair = [("before", before), ("after", after)][:: 1 if round_ % 2 == 0 else -1]
                for which, url in pair:
                    work[name][which].append(measure(browser, f"{url}{name}.html", args.seconds))
                print(f"round {round_ + 1}, {name}: {work[name]['before'][-1]:.3f} ms before, "
                      f"{work[name]['after'][-1]:.3f} ms after", flush=True)
            loads.append(os.getloadavg()[0])
        version = browser.send("Browser.getVersion")["product"]
    for name, *_ in rows:
        modules = [os.path.join(tree, "site", f"{name}.wasm") for tree in (args.before, args.after)]
        first, then = module_work(*modules, args.module_rounds)
        alone[name] = {"before": first, "after": then}
        print(f"{name}, the module alone: {statistics.median(first):.4f} ms before, "
              f"{statistics.median(then):.4f} ms after", flush=True)
    loads.append(os.getloadavg()[0])

    node_version = subprocess.run([NODE, "--version"], check=True, capture_output=True, text=True).stdout.strip()
    doc = [
        f"Measured on {datetime.date.today().isoformat()} by `web/bench/frame_work_pair.py` on {machine_line()}, "
        f"in {version} (headless, SwiftShader): {args.label}. Each program's page from each build, in turn in one "
        f"browser on every core, {args.rounds} rounds of {frame_rate.WARM_UP_S:g} s to warm up and {args.seconds:g} s "
        "of display refreshes; a frame's work is the mean time of the program's display call in its worker (the "
        "program's work with the layer's upload and draw), the median of the rounds. The module alone: each "
        f"program's .wasm in Node.js {node_version}, its WebGL and GLUT imports stand-ins that do nothing "
        f"(`web/bench/module_frames.mjs`), {MODULE_FRAMES:,} frames on the 16 ms step after as many to warm up, "
        f"the two builds in turn, {args.module_rounds} rounds: the program's and the layer's own code, where the "
        "checks are, timed to the microsecond, the median of the rounds. The machine's load average was "
        f"{', '.join(f'{load:.1f}' for load in loads)} at the start, after each round in the browser and after "
        "the modules.",
        "",
        "| program | work per frame, before | after | change | the module alone, before | after | change | "
        ".wasm (gzip), before | after |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    changes = {"in the page": [], "of the module alone": []}
    for name, *_ in rows:
        cells = []
        for kind, figures, digits in (("in the page", work, 3), ("of the module alone", alone, 4)):
            first, then = statistics.median(figures[name]["before"]), statistics.median(figures[name]["after"])
            changes[kind].append((then / first - 1, name))
            cells.append(f"{first:.{digits}f} ms | {then:.{digits}f} ms | {100 * (then / first - 1):+.1f} %")
        sizes = [frame_rate.download_bytes(os.path.join(tree, "site"), name) for tree in (args.before, args.after)]
        doc.append(f"| `{name}` | {' | '.join(cells)} | {sizes[0]} | {sizes[1]} |")
    doc.append("")
    for kind, found in changes.items():
        most, name = max(found)
        middle = statistics.median(change for change, _ in found)
        doc.append(f"A frame's work {kind}: the largest change is {name}'s, {100 * most:+.1f} %; the median change "
                   f"{100 * middle:+.1f} %.")
    write_section(args.out, SECTION, "\n".join(doc))
    print("wrote", args.out)


if __name__ == "__main__":
    sys.exit(main())
