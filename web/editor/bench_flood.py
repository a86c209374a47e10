"""Benchmark of the page against programs that print without end: particles01 edited to print
20,000 lines a frame, and to print in an endless loop, each run for a minute in headless Chromium.
Measures how long the page takes to answer throughout (a script run on its main thread, from
sending it to its answer, every half second), how much more memory the browser holds at the end
than before the program started, and when the endless loop is reported.

usage: bench_flood.py [--build build-web] [--seconds 60] [--out docs/benchmarks.md ...]

Writes the "flood" section of each --out file. The browser is stopped if it passes 3 GB.
"""

import argparse
import datetime
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "tests"))
sys.path.insert(0, os.path.join(ROOT, "web", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from editor_page import EditorTab, SiteServer, chromium  # noqa: E402
from doc_sections import write_section  # noqa: E402
from frame_rate import machine_line  # noqa: E402
from bench_edit import browser_memory_kb  # noqa: E402

SECTION = "flood"
PROGRAM = "particles01"
PAGE = "programs/particles01.cpp"
STEP = "void stepParticle(ballistic::Particle& p) {"
LOOK_EVERY_S = 0.5          # seconds between two looks at the page's answer
MEMORY_STOP_KB = 3_000_000  # the browser is stopped past this: the machine is shared
# name, what the edit adds to particles01's step (1,000 particles a frame)
PROGRAMS = [
    ("20,000 lines a frame", 'for (int i = 0; i < 20; ++i) std::printf("flood line %d\\n", i);'),
    ("an endless loop that prints", 'for (;;) std::printf("spinning\\n");'),
]


def measure(base, name, body, seconds):
    with chromium.Browser() as browser:
        tab = EditorTab(browser, base, PROGRAM)
        text = tab.source(PAGE).replace('#include "frame/frame.h"', '#include "frame/frame.h"\n#include <cstdio>', 1)
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text.replace(STEP, STEP + ' ' + body, 1))})")
        tab.click("#editor-run")
        # From the moment the compiled edit starts: its compile (and the compiler's memory) before it.
        tab.page.wait_for("/Starting your edit/.test(document.getElementById('editor-status').textContent)", 300, 0.02)
        started = time.monotonic()
        before = browser_memory_kb(browser)
        answers, reported, peak = [], None, before
        while time.monotonic() - started < seconds:
            sent = time.monotonic()
            tab.evaluate("1 + 1")
            answers.append(time.monotonic() - sent)
            if reported is None and tab.evaluate("!document.getElementById('editor-failure').hidden"):
                reported = time.monotonic() - started
            peak = max(peak, browser_memory_kb(browser))
            if peak > MEMORY_STOP_KB:
                break
            time.sleep(LOOK_EVERY_S)
        after = browser_memory_kb(browser)
        frames = tab.evaluate("study.frame")
        note = tab.text("#output-dropped")
        return {"name": name, "seconds": time.monotonic() - started, "worst_ms": 1000 * max(answers),
                "median_ms": 1000 * sorted(answers)[len(answers) // 2], "looks": len(answers),
                "grown_mb": (after - before) / 1000, "peak_mb": (peak - before) / 1000,
                "reported_s": reported, "frames": frames, "note": note}


def section(results, version):
    lines = [
        f"Measured on {datetime.date.today().isoformat()} by `web/editor/bench_flood.py` on {machine_line()}, "
        f"in {version} (headless). particles01 edited to print, each for a minute in a fresh browser: the "
        "page's answer to a script (sent every half second, from sending to answer), the browser's memory "
        "(proportional set size of all its processes) against its memory when the program started (after "
        "its compile), and, "
        "for the endless loop, the time from its start to the page's report.",
        "",
        "| program | run | looks | answer, median | answer, worst | memory at the end | most memory | reported | frames drawn |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for r in results:
        reported = "—" if r["reported_s"] is None else f"after {r['reported_s']:.1f} s"
        lines.append(f"| {r['name']} | {r['seconds']:.0f} s | {r['looks']} | {r['median_ms']:.0f} ms | "
                     f"{r['worst_ms']:.0f} ms | {r['grown_mb']:+.0f} MB | {r['peak_mb']:+.0f} MB | {reported} | "
                     f"{r['frames']:,} |")
    lines += ["", "The output panel's note at the end: " + "; ".join(f"{r['name']}: “{r['note']}”" for r in results)]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--out", nargs="*", default=[os.path.join(ROOT, "docs", "benchmarks.md")])
    args = parser.parse_args()
    with SiteServer(os.path.join(args.build, "site")) as base:
        results = [measure(base, name, body, args.seconds) for name, body in PROGRAMS]
        with chromium.Browser() as browser:
            version = browser.send("Browser.getVersion")["product"]
    text = section(results, version)
    print(text)
    for path in args.out:
        write_section(path, SECTION, text)


if __name__ == "__main__":
    main()
