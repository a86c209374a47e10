"""The particle inspector's cost, measured in headless Chromium: particles14's live frame (its
display call in the worker, with what the inspector keeps of each frame) with the inspector closed
and open, a particle picked and its trail drawn, in alternating rounds on one page; and how long
particles14's paused frame takes to give its draw list.

usage: bench_inspector.py [--build DIR] [--rounds N] [--seconds S] [--out FILE]

Writes the "inspector" section of docs/benchmarks.md (the sections other scripts write there stay).
"""

import argparse
import datetime
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "web", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
from frame_rate import machine_line  # noqa: E402
from site_server import SiteServer  # noqa: E402
from doc_sections import write_section  # noqa: E402

SECTION = "inspector"  # the marked section of the output file this script owns
PROGRAM = "particles14"
PICKED = 5000  # the particle followed while the inspector is open
WORK = "(s => [s.workTotalMs || 0, s.workFrames || 0])(study.runs[0].instance.state)"


def work_per_frame(page, seconds):
    """ms of work per frame over `seconds` of the running page."""
    total0, frames0 = page.evaluate(WORK)
    time.sleep(seconds)
    total1, frames1 = page.evaluate(WORK)
    return (total1 - total0) / max(frames1 - frames0, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()
    closed, opened = [], []
    with SiteServer(os.path.join(args.build, "site")) as base, chromium.Browser() as browser:
        page = browser.new_page(1200, 900)
        page.goto(f"{base}{PROGRAM}.html")
        page.wait_for("window.study && study.frame > 60", 30)
        agent = next((word for word in page.evaluate("navigator.userAgent").split() if word.startswith("HeadlessChrome")),
                     "headless Chromium")
        for _ in range(args.rounds):
            closed.append(work_per_frame(page, args.seconds))
            page.evaluate(f"document.getElementById('inspector-toggle').click(); inspector.choose({PICKED})")
            page.wait_for(f"document.getElementById('inspector-status').textContent.startsWith('Particle {PICKED}')", 10)
            time.sleep(1)  # the trail fills
            opened.append(work_per_frame(page, args.seconds))
            page.evaluate("document.getElementById('inspector-toggle').click()")
        # The draw list of a paused frame: recorded as the frame is drawn again, read from memory.
        page.evaluate("study.pause()")
        page.wait_for("study.paused && !study.busy", 10)
        built, waited = [], []
        for _ in range(args.rounds):
            page.evaluate("window.listAsked = performance.now(); document.getElementById('draws-toggle').click()")
            page.wait_for("drawList.list !== null && document.getElementById('draws-list').children.length > 0", 20)
            built.append(page.evaluate("drawList.list.ms"))
            waited.append(page.evaluate("performance.now() - listAsked"))
            page.evaluate("document.getElementById('draws-toggle').click()")
            page.wait_for("!drawList.open", 5)
    ratios = [o / c for o, c in zip(opened, closed)]
    lines = [
        f"Measured on {datetime.date.today()} by `web/study/bench_inspector.py` on {machine_line()}, in {agent}. "
        f"`{PROGRAM}`'s page live at speed 1; a frame's work is the program's display call in its worker with what the "
        f"inspector keeps of a live frame (where the picked particle was drawn, and its record: for the last 60 "
        f"frames); the record and the trail go to the page once per display refresh, outside the display call. {args.rounds} rounds of {args.seconds:g} s closed, then "
        f"{args.seconds:g} s open with particle {PICKED} picked.",
        "",
        "| | work per frame (median) | range |",
        "|---|---|---|",
        f"| inspector closed | {statistics.median(closed):.3f} ms | {min(closed):.3f} – {max(closed):.3f} ms |",
        f"| inspector open, a particle picked and its trail | {statistics.median(opened):.3f} ms | {min(opened):.3f} – {max(opened):.3f} ms |",
        "",
        f"Open against closed, the median of each round's ratio: {statistics.median(ratios):.2f} times "
        f"({min(ratios):.2f} – {max(ratios):.2f}).",
        "",
        f"The draw list of `{PROGRAM}`'s paused frame ({args.rounds} openings): the frame drawn with every glBegin "
        f"and vertex recorded and the records read from memory, {statistics.median(built):.1f} ms (median; "
        f"{min(built):.1f} – {max(built):.1f} ms); from the click to the list on the page, the frame drawn again from "
        f"the worker's last snapshot first, {statistics.median(waited):.0f} ms ({min(waited):.0f} – {max(waited):.0f} ms).",
    ]
    write_section(args.out, SECTION, "\n".join(lines))
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
