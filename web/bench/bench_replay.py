"""Benchmark of a replay against its floor: what frames not shown cost on a trip to a link's frame.

usage: bench_replay.py [--build DIR] [--frames N] [--only NAME ...] [--label TEXT]

For every program: the floor, its module's frames 1..N in a bare loop under Node with its GL calls
stubbed (module_frames.mjs: every WebGL import empty, no worker, no snapshots, no messages), and in
the browser the program's page opened at frame 1 and sent to frame N: the trip's
time in the page, from the call until the frame is drawn and a display refresh has passed it
(the program's start not included), the median of three pages. Prints one line a program and a Markdown table.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402

WAIT_S = 300
OPENINGS = 3
ROUNDS = 3  # rounds of the bare loop


def floor(site, names, frames):
    """Each program's frames 1..frames in a bare loop with its GL calls stubbed (module_frames.mjs),
    ms, the best of three rounds."""
    paths = [os.path.join(site, f"{name}.wasm") for name in names]
    out = subprocess.run(["node", os.path.join(HERE, "module_frames.mjs"), str(frames), str(ROUNDS), *paths],
                         check=True, capture_output=True, text=True).stdout
    return {name: min(rounds) * frames for name, rounds in zip(names, json.loads(out))}


# ms from asking for a frame until the worker has drawn it and a display refresh has passed it.
GO = """(async frame => {
  const run = study.runs[0];
  const started = performance.now();
  const shown = run.when((s) => s.frame === frame && !s.seeking && s.presented === frame);
  run.send("moveTo", frame);
  await shown;
  return performance.now() - started;
})"""


def trip_ms(browser, base, name, frames):
    """A trip from frame 1 (the page opened there by link) to `frames`: every frame on the way
    drawn, none from a snapshot, all but the last not shown."""
    page = browser.new_page(1200, 900)
    page.goto(f"{base}{name}.html?frame=1")
    page.wait_for("window.study && study.arrival && study.paused", WAIT_S, 0.05)
    ms = page.evaluate(f"{GO}({frames})", WAIT_S)
    page.send("Page.close")
    return ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    site = os.path.join(args.build, "site")
    names = args.only or [row[0] for row in PROGRAMS]
    bare = floor(site, names, args.frames)
    rows = []
    with SiteServer(site) as base, chromium.Browser() as browser:
        for name in names:
            trip = statistics.median(trip_ms(browser, base, name, args.frames) for _ in range(OPENINGS))
            rows.append((name, bare[name], trip))
            print(args.label, name, {"floor_ms": bare[name], "trip_ms": trip}, flush=True)
    print(f"| program | floor, frames 1..{args.frames:,} | trip to frame {args.frames:,} | trip / floor |")
    print("|---|---|---|---|")
    for name, floor_ms, trip in rows:
        print(f"| `{name}` | {floor_ms:.1f} ms | {trip:.0f} ms | {trip / floor_ms:.1f} |")


if __name__ == "__main__":
    main()
