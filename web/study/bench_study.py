"""The study pages measured in headless Chromium: every program's page with its controls and
sources (frames per second and a frame's work, as web/bench/frame_rate.py measures them), and
how long a link to one frame takes to arrive (particles14.html?frame=300 and a few others).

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
from doc_sections import replace_section  # noqa: E402

SECTION = "study"  # the marked section of the output file this script owns
LINKS = [("particles14", 300), ("particles14", 1000), ("particles08", 300), ("particles20", 300)]  # program, frame
ARRIVAL_WAIT_S = 120  # seconds a link may take before the run counts as failed


def arrival(browser, url):
    page = browser.new_page(1200, 900)
    page.goto(url)
    result = page.wait_for("window.study && study.arrival", ARRIVAL_WAIT_S, 0.05)
    page.send("Page.close")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    rows, live = [], {}
    with SiteServer(os.path.join(args.build, "site")) as url, chromium.Browser() as browser:
        for name, *_ in PROGRAMS:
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
        "of display refreshes after 1 s to warm up); a frame's work is the page's whole animation-frame callback: "
        "the study driver's bookkeeping, the program's display, the layer's upload and draw.",
        "",
        "| program | frames/s | work per frame |",
        "|---|---|---|",
    ]
    for name, *_ in PROGRAMS:
        doc.append(f"| `{name}` | {live[name]['fps']:.1f} | {live[name]['work_ms']:.3f} ms |")
    doc += [
        "",
        "### A link to one frame",
        "",
        "`particlesNN.html?frame=N` starts the program and draws "
        "N frames on the fixed step before it shows frame N, at most 8 frames a display refresh (the WebGL driver "
        f"holds only so many frames that are not presented). Each link was opened {args.runs} times in a fresh tab; "
        "times are from the page's start (loading and compiling the program included) and for the frames alone.",
        "",
        "| link | from the page's start (median) | range | the frames alone (median) |",
        "|---|---|---|---|",
    ]
    for name, frame, total, frames in rows:
        doc.append(f"| `{name}.html?frame={frame}` | {statistics.median(total):.2f} s | "
                   f"{min(total):.2f} – {max(total):.2f} s | {statistics.median(frames):.2f} s |")

    text = open(args.out).read() if os.path.exists(args.out) else "# Benchmarks\n"
    with open(args.out, "w") as file:
        file.write(replace_section(text, SECTION, "\n".join(doc)))
    print("wrote", args.out)


if __name__ == "__main__":
    main()
