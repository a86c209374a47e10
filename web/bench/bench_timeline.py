"""Browser benchmark of the timeline: how long going to a frame takes from the worker's
snapshots, what the snapshots hold, what taking them costs a live program, and how long an edit
takes from Run to the reader's frame.

usage: bench_timeline.py [--build DIR] [--jumps N] [--seed S] [--only NAME ...] [--out FILE]

For every program, opened at frame 3000 by link (so every frame 1..3000 has been drawn): N jumps
(50 by default) to frames drawn at random from 1..3000, each timed in the page from the call
until the worker reports the frame drawn and a display refresh past it (on the canvas), and 20
steps back by one frame from random frames; the snapshots' memory at frame 3000 and, after going
on to 30000, there. Live, each program's page from a fresh start (snapshots every 8 frames, the
most often they are taken) for 5 s: frames per second and the time the worker spent taking
snapshots, a frame. particles14 and the bare probe (web/bench/line_probe.cpp) live five times
each, one after the other: a frame's work, the median of the five.
Then particles05's page, its editor warmed by one Run: from Run of a one-line edit to the new
program drawn at the reader's frame 600, for 5 edits it has not compiled.

Writes the "timeline" section of docs/benchmarks.md (the sections other scripts write there stay).
"""

import argparse
import datetime
import os
import time
import random
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "web", "editor", "tests"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)
import chromium  # noqa: E402
from doc_sections import write_section  # noqa: E402
from editor_page import EditorTab  # noqa: E402
from frame_rate import PROBE, machine_line, probe_site  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402

SECTION = "timeline"  # the marked section of the output file this script owns
RUN_TO = 3000         # frames drawn before the jumps
LONG_RUN = 30000      # frames drawn before the second memory figure
STEPS_BACK = 20
LIVE_ROUNDS = 5       # particles14 and the probe live, taken in turn
EDITS = 5
EDIT_FRAME = 600
WAIT_S = 300

# ms from asking for a frame until the worker has drawn it and a display refresh has passed it.
GO = """(async frame => {
  const run = study.runs[0];
  const started = performance.now();
  await run.moveTo(frame);
  return performance.now() - started;
})"""

# ms from pressing Run until the page shows the new program at `frame`, paused.
RUN_TO_FRAME = """(async frame => {
  const runs = sourceEditor.runs;
  const started = performance.now();
  document.getElementById("editor-run").click();
  while (!(sourceEditor.runs > runs && !study.busy && study.frame === frame && study.runs[0].state.presented === frame)) {
    await new Promise((done) => setTimeout(done, 2));
  }
  return performance.now() - started;
})"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def open_at(browser, base, program, frame):
    page = browser.new_page(1200, 900)
    page.goto(f"{base}{program}.html?frame={frame}")
    page.wait_for("window.study && study.arrival && study.paused", WAIT_S, 0.05)
    return page


def jumps(browser, base, program, count, rng):
    page = open_at(browser, base, program, RUN_TO)
    to = [rng.randint(1, RUN_TO) for _ in range(count)]
    jump_ms = [page.evaluate(f"{GO}({frame})", WAIT_S) for frame in to]
    back_ms = []
    for frame in [rng.randint(2, RUN_TO) for _ in range(STEPS_BACK)]:
        page.evaluate(f"{GO}({frame})", WAIT_S)
        back_ms.append(page.evaluate(f"{GO}({frame - 1})", WAIT_S))
    at_run_to = page.evaluate("study.runs[0].state.snapshots")
    page.evaluate(f"{GO}({LONG_RUN})", WAIT_S)
    at_long = page.evaluate("study.runs[0].state.snapshots")
    page.send("Page.close")
    return {
        "median": statistics.median(jump_ms), "p95": percentile(jump_ms, 0.95),
        "back": statistics.median(back_ms), "back_p95": percentile(back_ms, 0.95),
        "mib": at_run_to["bytes"] / 2**20, "count": at_run_to["count"],
        "long_mib": at_long["bytes"] / 2**20, "long_count": at_long["count"], "long_spacing": at_long["spacing"],
    }


def live(browser, url, seconds=5):
    """frames/s and work a frame as frame_rate.py measures them, and snapshot ms a frame."""
    page = browser.new_page(1200, 900)
    page.goto(url)
    instance = "(window.study ? study.runs[0].instance : window.instance)"
    page.wait_for(f"{instance} && {instance}.state.frame > 3", WAIT_S, 0.05)
    page.pump(1.0)
    started, before = time.monotonic(), page.evaluate(f"{instance}.state")
    page.pump(seconds)
    elapsed, after = time.monotonic() - started, page.evaluate(f"{instance}.state")
    page.send("Page.close")
    frames = after["workFrames"] - before["workFrames"]
    taken = (after.get("snapshots") or {}).get("totalMs", 0) - (before.get("snapshots") or {}).get("totalMs", 0)
    return {"fps": frames / elapsed, "work_ms": (after["workTotalMs"] - before["workTotalMs"]) / frames,
            "snapshot_ms": taken / frames}


def edits(browser, base):
    tab = EditorTab(browser, base, "particles05")
    page = "programs/particles05.cpp"
    tab.evaluate(f"study.moveTo({EDIT_FRAME})")
    tab.wait_for(f"!study.busy && study.frame === {EDIT_FRAME}", WAIT_S)
    tab.replace(page, "kParticleCount = 100;", "kParticleCount = 98;")
    tab.run()  # the compiler fetched and compiled: later Runs are warm
    times = []
    for count in range(96, 96 - 2 * EDITS, -2):
        tab.replace(page, f"kParticleCount = {count + 2};", f"kParticleCount = {count};")
        times.append(tab.evaluate(f"{RUN_TO_FRAME}({EDIT_FRAME})", WAIT_S))
    return times


def within(value, bound):
    return "within" if value <= bound else "**over**"


def targets_line(results, ratio, run_s):
    """The figures the targets are set on, each program's worst, against the targets."""
    def worst(key, lowest=False):
        name = (min if lowest else max)(results, key=lambda name: results[name][key])
        return name, results[name][key]

    jump, jump_p95 = worst("median"), worst("p95")
    back, back_p95 = worst("back"), worst("back_p95")
    memory, fps = worst("long_mib"), worst("fps", lowest=True)
    return (
        f"Against the targets: the slowest jump `{jump[0]}`'s, {jump[1]:.1f} ms median ({within(jump[1], 50)} 50 ms); "
        f"the slowest 95th percentile `{jump_p95[0]}`'s, {jump_p95[1]:.1f} ms ({within(jump_p95[1], 100)} 100 ms); "
        f"the slowest step back `{back[0]}`'s, {back[1]:.1f} ms median ({within(back[1], 30)} 30 ms), and at the "
        f"95th percentile `{back_p95[0]}`'s, {back_p95[1]:.1f} ms; the most memory `{memory[0]}`'s, {memory[1]:.1f} MiB"
        f" at frame {LONG_RUN:,} ({within(memory[1], 64)} 64 MiB); the lowest live frame rate `{fps[0]}`'s,"
        f" {fps[1]:.1f} frames/s; particles14's work {ratio:.2f} times the probe's ({within(ratio, 1.1)} 1.1); Run to"
        f" frame {EDIT_FRAME} {run_s:.2f} s ({within(run_s, 1.5)} 1.5 s)."
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--jumps", type=int, default=50)
    parser.add_argument("--seed", type=int, default=28)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    site = os.path.join(args.build, "site")
    names = args.only or [row[0] for row in PROGRAMS]
    results = {}
    loads = [os.getloadavg()[0]]
    with SiteServer(site) as base, chromium.Browser() as browser:
        version = browser.send("Browser.getVersion")["product"]
        for name in names:
            results[name] = jumps(browser, base, name, args.jumps, rng)
            running = live(browser, f"{base}{name}.html")
            results[name].update(fps=running["fps"], snapshot_ms=running["snapshot_ms"])
            print(name, {key: round(value, 1) for key, value in results[name].items()}, flush=True)
        probe_dir = os.path.join(args.build, "timeline-probe")
        probe_site(args.build, probe_dir)
        program_runs, probe_runs = [], []
        with SiteServer(probe_dir) as probe_base:
            for _ in range(LIVE_ROUNDS):
                probe_runs.append(live(browser, f"{probe_base}{PROBE}.html"))
                program_runs.append(live(browser, f"{base}particles14.html"))
        program_live = {key: statistics.median(run[key] for run in program_runs) for key in program_runs[0]}
        probe_live = {key: statistics.median(run[key] for run in probe_runs) for key in probe_runs[0]}
        print("live", program_runs, probe_runs, flush=True)
        run_ms = edits(browser, base)
        print("edits", run_ms, flush=True)
    loads.append(os.getloadavg()[0])

    doc = [
        f"Measured on {datetime.date.today().isoformat()} by `web/bench/bench_timeline.py` on {machine_line()}, in "
        f"{version} (headless, SwiftShader); the machine's load average was {loads[0]:.1f} at the start and "
        f"{loads[1]:.1f} at the end. Each program was opened at frame {RUN_TO:,} by link, then sent to "
        f"{args.jumps} frames drawn at random from 1 to {RUN_TO:,} (seed {args.seed}): a jump is timed in the page "
        "from the call until the worker has drawn the frame and a display refresh has passed it. A step back is a "
        f"jump to the frame before, from {STEPS_BACK} random frames. Memory: the snapshots' pages and the clock's "
        f"history at frame {RUN_TO:,}, and at frame {LONG_RUN:,} after going on there (64 MiB at most). Live: the "
        "program's page from a fresh start, 1 s to warm up, then 5 s of display refreshes: frames per second, and the "
        "time the worker spent taking snapshots a frame (one every 8 frames then, as often as they are ever taken), "
        "after the frame's work and outside it.",
        "",
        "| program | jump: median | 95th percentile | step back: median | 95th percentile | snapshots at "
        f"{RUN_TO:,} | memory | at {LONG_RUN:,} | memory | spacing there | live | taking snapshots |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for name in names:
        r = results[name]
        doc.append(f"| `{name}` | {r['median']:.1f} ms | {r['p95']:.1f} ms | {r['back']:.1f} ms | {r['back_p95']:.1f} ms"
                   f" | {r['count']} | {r['mib']:.1f} MiB | {r['long_count']} | {r['long_mib']:.1f} MiB"
                   f" | {r['long_spacing']} frames | {r['fps']:.1f} frames/s | {r['snapshot_ms']:.3f} ms a frame |")
    ratio = program_live["work_ms"] / probe_live["work_ms"]
    doc += ["", targets_line(results, ratio, statistics.median(run_ms) / 1000)]
    doc += [
        "",
        f"Live, snapshots being taken, particles14 and the probe in turn {LIVE_ROUNDS} times each (medians): "
        f"particles14 {program_live['fps']:.1f} frames/s, "
        f"{program_live['work_ms']:.3f} ms of work a frame ({program_live['work_ms'] / probe_live['work_ms']:.2f} times "
        f"the bare probe's {probe_live['work_ms']:.3f} ms at {probe_live['fps']:.1f} frames/s), and "
        f"{program_live['snapshot_ms']:.3f} ms a frame taking snapshots, after the frame's work, outside it.",
        "",
        f"From Run of a one-line edit of `programs/particles05.cpp` (its pool's size) to the new program drawn at "
        f"the reader's frame {EDIT_FRAME}, paused, warm (the compiler loaded by a first Run), {EDITS} edits: median "
        f"{statistics.median(run_ms) / 1000:.2f} s, range {min(run_ms) / 1000:.2f} – {max(run_ms) / 1000:.2f} s.",
    ]
    write_section(args.out, SECTION, "\n".join(doc))


if __name__ == "__main__":
    main()
