"""The study pages measured in headless Chromium: every program's page with its controls and
sources (frames per second and a frame's work, as web/bench/frame_rate.py measures them), and
how long a link to one frame takes to arrive (particles14.html?frame=300 and a few others), and
how long each page takes from its start to its first frame.

usage: bench_study.py [--build DIR] [--runs N] [--seconds S] [--out FILE]

Writes the "study" section of docs/benchmarks.md (the sections other scripts write there stay).
"""

import argparse
import datetime
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "web", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
from frame_rate import machine_line, measure  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402
from doc_sections import write_section  # noqa: E402

SECTION = "study"  # the marked section of the output file this script owns
LINKS = [("particles14", 300), ("particles14", 1000), ("particles14", 10000), ("particles08", 300),
         ("particles08", 10000), ("particles20", 300), ("particles20", 100000)]  # program, frame
ARRIVAL_WAIT_S = 120  # seconds a link may take before the run counts as failed


def page_value(browser, url, expression, poll_s):
    """What `expression` gives once the page at url has it (polled every poll_s seconds)."""
    page = browser.new_page(1200, 900)
    page.goto(url)
    result = page.wait_for(expression, ARRIVAL_WAIT_S, poll_s)
    page.send("Page.close")
    return result


def arrival(browser, url):
    return page_value(browser, url, "window.study && study.arrival", 0.05)


def first_frame_ms(browser, url):
    """ms from the page's start (navigation) to the first frame its program's worker reported."""
    return page_value(browser, url, "window.study && study.firstFrameMs", 0.02)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    rows, live = [], {}
    with SiteServer(os.path.join(args.build, "site")) as url, chromium.Browser() as browser:
        first = {}
        for name, *_ in PROGRAMS:
            first[name] = first_frame_ms(browser, f"{url}{name}.html")
            live[name] = measure(browser, f"{url}{name}.html", args.seconds)
            print(f"{name}: {live[name]['fps']:.1f} frames/s, {live[name]['work_ms']:.3f} ms", flush=True)
        for name, frame in LINKS:
            runs = [arrival(browser, f"{url}{name}.html?frame={frame}") for _ in range(args.runs)]
            total = [run["sincePageStartMs"] / 1000 for run in runs]
            frames = [run["ms"] / 1000 for run in runs]
            rows.append((name, frame, total, frames))
            print(f"{name}?frame={frame}: {statistics.median(total):.2f} s from the page's start", flush=True)
        version = browser.send("Browser.getVersion")["product"]

    doc = [
        "## The study pages",
        "",
        f"Measured on {datetime.date.today().isoformat()} by `web/study/bench_study.py` on {machine_line()}, in "
        f"{version} (headless, WebGL through SwiftShader). Each program's page, with its controls, readout and "
        f"highlighted sources, ran live at speed 1 as `web/bench/frame_rate.py` runs the pages ({args.seconds:g} s "
        "of display refreshes after 1 s to warm up); a frame's work is the program's display call in its worker "
        "(the program's work with the layer's upload and draw). The first frame is the time from the page's start "
        "(navigation) until the page hears of the program's first frame: loading the page, the runtime and the "
        "program, compiling it, starting the worker and drawing.",
        "",
        "| program | frames/s | work per frame | page start to first frame |",
        "|---|---|---|---|",
    ]
    for name, *_ in PROGRAMS:
        doc.append(f"| `{name}` | {live[name]['fps']:.1f} | {live[name]['work_ms']:.3f} ms | {first[name]:.0f} ms |")
    doc += [
        "",
        "### A link to one frame",
        "",
        "`particlesNN.html?frame=N` starts the program and draws N frames on the fixed step (16 ms of clock a "
        "frame) before it shows frame N. The frames on the way are never shown, so the worker runs them back to "
        "back with their clears, uploads and draws left out (their state changes kept), looking at its messages "
        "every 50 ms. Each link was opened "
        f"{args.runs} times in a fresh tab; times are from the page's start (loading and compiling the program "
        "included) and for the frames alone, and the seek speed is frames over the time for the frames alone. "
        "Before, the pages drew at most 8 frames a display refresh (480 frames/s at 60 Hz), all of them presented: "
        "particles14.html?frame=1000 took 5.35 s for its frames (187 frames/s), particles08.html?frame=300 and "
        "particles20.html?frame=300 0.60 s (500 frames/s).",
        "",
        "| link | from the page's start (median) | range | the frames alone (median) | seek speed |",
        "|---|---|---|---|---|",
    ]
    for name, frame, total, frames in rows:
        doc.append(f"| `{name}.html?frame={frame}` | {statistics.median(total):.2f} s | "
                   f"{min(total):.2f} – {max(total):.2f} s | {statistics.median(frames):.2f} s | "
                   f"{frame / max(statistics.median(frames), 1e-3):,.0f} frames/s |")

    write_section(args.out, SECTION, "\n".join(doc))
    print("wrote", args.out)


if __name__ == "__main__":
    main()
