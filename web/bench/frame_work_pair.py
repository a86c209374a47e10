"""Browser benchmark: a frame's work in two web builds of the programs, measured in turn, so that
both see the same load on the machine.

usage: frame_work_pair.py --before DIR --after DIR [--label TEXT] [--rounds N] [--seconds S]
                          [--only NAME ...] [--out FILE]

Every program's page from the build before and from the build after is measured as
frame_rate.py measures it (1 s to warm up, then S seconds of display refreshes; a frame's work is
the mean time of the program's display call in its worker), in one browser on every core, the two
builds alternately, N rounds; each build's figure is the median of its rounds, and the change is
the after's over the before's; beside it the program's .wasm in each, as served and compressed
(gzip -9). Writes the "frame-work-pair" section of docs/benchmarks.md, the
label saying what the two builds differ by.
"""

import argparse
import datetime
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import frame_rate  # noqa: E402
from frame_rate import PROGRAMS, SiteServer, chromium, machine_line, write_section  # noqa: E402
from demo_page import INSTANCE, DemoPage  # noqa: E402

SECTION = "frame-work-pair"  # the marked section of the output file this script owns
SEEK_FRAMES = 2000  # frames a seek draws without showing them, after the live measure
SEEK_WAIT_S = 120


def measure(browser, url, seconds):
    """(a frame's work live, a frame's work in a seek of SEEK_FRAMES frames), ms: frame_rate.py's
    live measure, then on the same page a seek, whose frames skip WebGL's drawing and leave mostly
    the program's and the layer's own work."""
    demo = DemoPage(browser, url)
    demo.wait_frames(3)
    demo.page.pump(frame_rate.WARM_UP_S)
    work_start, displays_start = demo.work()
    demo.page.pump(seconds)
    work_end, displays_end = demo.work()
    demo.evaluate(f"({INSTANCE}).pause()")
    demo.page.wait_for(f"({INSTANCE}).state.paused", 10)
    target = demo.frames() + SEEK_FRAMES
    seek_start, seek_displays_start = demo.work()
    demo.evaluate(f"({INSTANCE}).seek({target})")
    demo.page.wait_for(f"(s => s.frame >= {target} && !s.seeking)(({INSTANCE}).state)", SEEK_WAIT_S)
    seek_end, seek_displays_end = demo.work()
    demo.page.send("Page.close")
    return ((work_end - work_start) / max(1, displays_end - displays_start),
            (seek_end - seek_start) / max(1, seek_displays_end - seek_displays_start))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--before", required=True, help="the web build tree before the change")
    parser.add_argument("--after", required=True, help="the web build tree after it")
    parser.add_argument("--label", default="the two builds")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    rows = [row for row in PROGRAMS if not args.only or row[0] in args.only]
    work = {name: {"before": [], "after": []} for name, *_ in rows}
    seek = {name: {"before": [], "after": []} for name, *_ in rows}
    loads = [os.getloadavg()[0]]
    with chromium.Browser() as browser, SiteServer(os.path.join(args.before, "site")) as before, \
            SiteServer(os.path.join(args.after, "site")) as after:
        for round_ in range(args.rounds):
            for name, *_ in rows:
                # The order within a pair alternates, so neither build is always the warmer.
                pair = [("before", before), ("after", after)][:: 1 if round_ % 2 == 0 else -1]
                for which, url in pair:
                    live, sought = measure(browser, f"{url}{name}.html", args.seconds)
                    work[name][which].append(live)
                    seek[name][which].append(sought)
                print(f"round {round_ + 1}, {name}: {work[name]['before'][-1]:.3f} ms before, "
                      f"{work[name]['after'][-1]:.3f} ms after; seeking {seek[name]['before'][-1]:.4f} ms before, "
                      f"{seek[name]['after'][-1]:.4f} ms after", flush=True)
            loads.append(os.getloadavg()[0])
        version = browser.send("Browser.getVersion")["product"]

    doc = [
        f"Measured on {datetime.date.today().isoformat()} by `web/bench/frame_work_pair.py` on {machine_line()}, "
        f"in {version} (headless, SwiftShader): {args.label}. Each program's page from each build, in turn in one "
        f"browser on every core, {args.rounds} rounds of {frame_rate.WARM_UP_S:g} s to warm up and {args.seconds:g} s "
        "of display refreshes; a frame's work is the mean time of the program's display call in its worker (the "
        "program's work with the layer's upload and draw), the median of the rounds. Then, on the same page, "
        f"paused, a seek of {SEEK_FRAMES:,} frames: a frame drawn and not shown leaves out WebGL's drawing, so its "
        "work is mostly the program's and the layer's own code, where the checks are. The machine's load average was "
        f"{', '.join(f'{load:.1f}' for load in loads)} at the start and after each round.",
        "",
        "| program | work per frame, before | after | change | in a seek, before | after | change | "
        ".wasm (gzip), before | after |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    changes = {"live": [], "in a seek": []}
    for name, *_ in rows:
        cells = []
        for kind, figures, digits in (("live", work, 3), ("in a seek", seek, 4)):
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
