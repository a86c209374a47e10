"""The particle inspector's cost, measured in headless Chromium: particles14's live frame (its
display call in the worker, with what the inspector keeps of each frame) with the inspector closed
and open, a particle picked and its trail drawn, in alternating rounds on one page; how long
particles14's paused frame takes to give its draw list and to be drawn up to a draw; and the same
for the instruments' test program's frames of 500,000 points (web/tests/instruments_probe.cpp:
one glBegin in even frames, 125,001 in odd ones), loaded into the page.

usage: bench_inspector.py [--build DIR] [--rounds N] [--seconds S] [--out FILE]

Writes the "inspector" section of docs/benchmarks.md (the sections other scripts write there stay).
"""

import argparse
import base64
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
PROBE_FRAME = 6  # the test program's frame of one glBegin of 500,000 points; the next has 125,001
LISTED = ("drawList.list !== null && drawList.list.frame === study.frame"
          " && document.querySelector('#draws-list li') !== null")
SHOWN = "document.getElementById('draws-shown')?.textContent.includes('up to draw {} ')"


def list_times(page):
    """The draw list opened on the paused frame: (ms recording and reading the frame, ms from the
    click to the rows on the page)."""
    page.evaluate("window.listAsked = performance.now(); document.getElementById('draws-toggle').click()")
    page.wait_for(LISTED, 60, 0.01)
    return page.evaluate("drawList.list.ms"), page.evaluate("performance.now() - listAsked")


def show_time(page, index):
    """ms from choosing draw `index` to the frame drawn up to it, its vertices listed."""
    page.evaluate(f"window.showAsked = performance.now(); drawList.choose({index})")
    page.wait_for(SHOWN.format(index), 60, 0.01)
    return page.evaluate("performance.now() - showAsked")


def close_list(page):
    page.evaluate("document.getElementById('draws-toggle').click()")
    page.wait_for("!drawList.open && !study.busy", 10)


def probe_times(browser, base, probe, rounds):
    """The test program's frames listed and shown, `rounds` times each: {name: [ms]}."""
    with open(probe, "rb") as file:
        module = base64.b64encode(file.read()).decode()
    page = browser.new_page(1200, 900)
    page.goto(f"{base}particles01.html?frame=1")
    page.wait_for("window.study && !study.busy && study.paused && study.frame === 1", 30)
    page.evaluate(f"""(() => {{ const run = study.runs[0];
        run.program = {{ ...run.program, name: "instruments_probe",
                         wasm: Uint8Array.from(atob("{module}"), c => c.charCodeAt(0)) }};
        study.goTo({PROBE_FRAME}); }})()""")
    page.wait_for(f"!study.busy && study.paused && study.frame === {PROBE_FRAME}", 60)
    times = {f"{kind} {what}": [] for kind in ("points", "pairs") for what in ("built", "waited", "shown")}
    for frame, kind, index in ((PROBE_FRAME, "points", 0), (PROBE_FRAME + 1, "pairs", 49_999)):
        page.evaluate(f"study.moveTo({frame})")
        page.wait_for(f"study.paused && !study.busy && study.frame === {frame}", 60)
        for _ in range(rounds):
            built, waited = list_times(page)
            times[f"{kind} built"].append(built)
            times[f"{kind} waited"].append(waited)
            times[f"{kind} shown"].append(show_time(page, index))
            close_list(page)
    page.send("Page.close")
    return times


def spread(values, digits=0):
    return (f"{statistics.median(values):.{digits}f} ms (median; {min(values):.{digits}f} – "
            f"{max(values):.{digits}f} ms)")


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
    probe = os.path.join(args.build, "bin", "instruments_probe.wasm")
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
        built, waited, shown = [], [], []
        for _ in range(args.rounds):
            times = list_times(page)
            built.append(times[0])
            waited.append(times[1])
            shown.append(show_time(page, 0))
            close_list(page)
        page.send("Page.close")
        probed = probe_times(browser, base, probe, args.rounds)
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
        f"the worker's last snapshot first, {statistics.median(waited):.0f} ms ({min(waited):.0f} – {max(waited):.0f} ms); "
        f"from choosing its first draw to the frame drawn up to it (drawn again from the snapshot, what reaches WebGL "
        f"cut after the draw), {spread(shown)}.",
        "",
        f"The instruments' test program (`web/tests/instruments_probe.cpp`), {args.rounds} openings of each frame. "
        f"A frame of 500,000 points in one glBegin: recorded and read {spread(probed['points built'], 1)}, from the "
        f"click to the list {spread(probed['points waited'])}, its draw shown {spread(probed['points shown'])}. A "
        f"frame of 125,001 glBegin/glEnd pairs of 4 points (the list keeps the first 50,000 draws and 200,000 "
        f"vertices): recorded and read {spread(probed['pairs built'], 1)}, from the click to its rows "
        f"{spread(probed['pairs waited'])}, draw 49,999 shown {spread(probed['pairs shown'])}.",
    ]
    write_section(args.out, SECTION, "\n".join(lines))
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
