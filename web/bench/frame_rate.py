"""Browser benchmark: every program's page in headless Chromium (WebGL through SwiftShader, no
GPU), beside a bare WebGL probe of ours that sets the floor.

usage: frame_rate.py [--build DIR] [--seconds S] [--only NAME ...] [--out FILE]

Every page is measured twice: with the browser free to use every core, and with it held to two
(as on a small CI machine).

For each program, and for the probe (web/bench/line_probe.cpp: 20000 coloured line vertices a
frame, one glBufferSubData, one glDrawArrays), the page runs alone in its tab for a second, then
for S seconds (5 by default) of display refreshes: frames per second are the frames the
program's worker drew in that time; a frame's work is the time of the program's display call in
its worker (the program's work with the layer's upload and draw), as a mean over the frames (the
worker's clock ticks in steps of 0.1 ms, which a mean over hundreds of frames resolves). Downloads
are the bytes of the program's .wasm, as served and compressed by gzip -9, beside the page runtime
shared by every page. Writes the "browser" section of docs/benchmarks.md (the sections other
scripts write there stay).
"""

import argparse
import datetime
import gzip
import os
import shutil
import string
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "web"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
import build_site  # noqa: E402
from demo_page import DemoPage  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402
from doc_sections import write_section  # noqa: E402

SECTION = "browser"  # the marked section of the output file this script owns
PROBE = "line_probe"  # the bare probe's name: its .wasm and page
WARM_UP_S = 1.0  # seconds a page runs before it is measured (compilation, first frames)
SMALL_MACHINE_CPUS = "0,1"  # the two processors the browser is held to in the second pass
# Said under the table when the machine had more runnable work than cores during the runs.
LOADED_NOTE = (
    "The machine was busy with other work during these runs (a load average above its core count), "
    "which the browser's threads had to share: single figures of work vary by up to half between runs, "
    "and a frame rate below 60 on two cores most likely shows the rasteriser's threads waiting for a core."
)

def probe_site(build, out):
    """A site of one page: the probe, in the programs' page."""
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(os.path.join(build, "bin", PROBE + ".wasm"), os.path.join(out, PROBE + ".wasm"))
    fields = {"name": PROBE, "description": "bare WebGL: 20000 line vertices, one upload, one draw"}
    with open(os.path.join(HERE, "probe.html"), encoding="utf-8") as file:
        page = string.Template(file.read()).substitute(fields)
    for name, text in ((PROBE + ".html", page), ("index.html", page)):
        with open(os.path.join(out, name), "w") as file:
            file.write(text)
    shutil.copyfile(os.path.join(build_site.PAGE_DIR, "style.css"), os.path.join(out, "style.css"))
    build_site.runtime(out)


def measure(browser, url, seconds):
    demo = DemoPage(browser, url)
    demo.wait_frames(3)
    demo.page.pump(WARM_UP_S)
    start, (work_start, displays_start) = time.monotonic(), demo.work()
    demo.page.pump(seconds)
    elapsed, (work_end, displays_end) = time.monotonic() - start, demo.work()
    errors = [text for level, text in demo.console if level in ("error", "exception")]
    demo.page.send("Page.close")
    displays = displays_end - displays_start
    return {
        "fps": displays / elapsed,
        "work_ms": (work_end - work_start) / displays if displays else float("nan"),
        "errors": errors,
    }


def sizes(path):
    """(bytes as served, bytes compressed by gzip -9) of a file."""
    with open(path, "rb") as file:
        data = file.read()
    return len(data), len(gzip.compress(data, 9, mtime=0))


def download_bytes(directory, name):
    served, compressed = sizes(os.path.join(directory, name + ".wasm"))
    return f"{served:,} B ({compressed:,} B)"


def runtime_line(site):
    """The page runtime's files, as served and compressed."""
    parts = []
    for name in ("runtime/single.mjs", "runtime/worker.js"):
        served, compressed = sizes(os.path.join(site, name))
        parts.append(f"`{name}` {served:,} B ({compressed:,} B)")
    return ", ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "benchmarks.md"))
    args = parser.parse_args()

    site = os.path.join(args.build, "site")
    rows = [row for row in PROGRAMS if not args.only or row[0] in args.only]
    passes = {}  # "all" or "2": {name: result}
    loads = [os.getloadavg()[0]]  # the machine's load average at the start and after each pass
    with tempfile.TemporaryDirectory() as probe_dir:
        probe_site(args.build, probe_dir)
        for cores, cpus in (("all", None), ("2", SMALL_MACHINE_CPUS)):
            results = passes[cores] = {}
            with chromium.Browser(cpus=cpus) as browser, SiteServer(probe_dir) as probe_url, \
                    SiteServer(site) as url:
                probes = []  # the probe before, half-way through and after the programs
                for index, (name, *_) in enumerate(rows):
                    if index in (0, len(rows) // 2):
                        probes.append(measure(browser, f"{probe_url}{PROBE}.html", args.seconds))
                    results[name] = measure(browser, f"{url}{name}.html", args.seconds)
                    print(f"{cores} cores, {name}: {results[name]['fps']:.1f} frames/s, "
                          f"{results[name]['work_ms']:.3f} ms", flush=True)
                probes.append(measure(browser, f"{probe_url}{PROBE}.html", args.seconds))
                results[PROBE] = sorted(probes, key=lambda probe: probe["work_ms"])[len(probes) // 2]
                loads.append(os.getloadavg()[0])
                version = browser.send("Browser.getVersion")["product"]
                renderer = probe_renderer(browser)

    results, small = passes["all"], passes["2"]
    runtime = runtime_line(site)
    floor = results[PROBE]["work_ms"]
    cpu = machine_line()
    doc = [
        "## In the browser",
        "",
        f"Measured on {datetime.date.today().isoformat()} by `web/bench/frame_rate.py` on {cpu}, in {version} "
        f"(headless, WebGL 1 through {renderer}: no GPU). Each page ran alone in its tab, {WARM_UP_S:g} s to warm "
        f"up, then {args.seconds:g} s of display refreshes, once with the browser on every core and once held "
        f"to two (`taskset`, as on a small CI machine); the machine's load average was "
        f"{', '.join(f'{load:.1f}' for load in loads)} at the start and after each pass. A frame's work is the time of the "
        "program's display call in its worker: the program's work with the layer's upload and draw "
        "(the mean over the frames: the worker's clock ticks in steps of 0.1 ms). The floor is our bare probe (`web/bench/line_probe.cpp`), which fills 20000 "
        "coloured line vertices a frame, uploads them with one `glBufferSubData` and draws them with one "
        "`glDrawArrays`, measured before, half-way through and after the programs of a pass (the median of "
        "the three); the ratio is a program's work over the probe's. Downloads are the program's `.wasm` "
        f"as served and compressed (gzip -9); every page also loads the page runtime, once for all pages: {runtime}.",
        "",
        f"| program | pool | primitive | frames/s | work per frame | ratio to the probe | "
        f"frames/s, 2 cores | work, 2 cores | ratio, 2 cores | .wasm (gzip) |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    small_floor = small[PROBE]["work_ms"]
    for name, pool, primitive, size in [
        (PROBE, "—", "lines", download_bytes(os.path.join(args.build, "bin"), PROBE)),
        *((row[0], f"{row[2]:,}", row[3], download_bytes(site, row[0])) for row in rows),
    ]:
        shown = "probe: 20000 line vertices" if name == PROBE else f"`{name}`"
        doc.append(
            f"| {shown} | {pool} | {primitive} | {results[name]['fps']:.1f} | {results[name]['work_ms']:.3f} ms | "
            f"{results[name]['work_ms'] / floor:.2f} | {small[name]['fps']:.1f} | {small[name]['work_ms']:.3f} ms | "
            f"{small[name]['work_ms'] / small_floor:.2f} | {size} |"
        )
    doc.append("")
    for cores, run in passes.items():
        slowest = min(rows, key=lambda row: run[row[0]]["fps"])[0]
        busiest = max(rows, key=lambda row: run[row[0]]["work_ms"])[0]
        doc.append(
            f"On {cores} cores the lowest frame rate is {slowest}'s, {run[slowest]['fps']:.1f} frames/s "
            f"(the probe: {run[PROBE]['fps']:.1f}); the most work a frame is {busiest}'s, "
            f"{run[busiest]['work_ms']:.3f} ms ({run[busiest]['work_ms'] / run[PROBE]['work_ms']:.2f} times the probe's)."
        )
    if max(loads) > len(os.sched_getaffinity(0)):
        doc.append(LOADED_NOTE)
    troubles = [f"{name}: {errors[0]}" for run in passes.values() for name, result in run.items()
                if (errors := result["errors"])]
    if troubles:
        doc += ["", "Console errors during the runs: " + "; ".join(troubles)]

    write_section(args.out, SECTION, "\n".join(doc))
    print("wrote", args.out)


def probe_renderer(browser):
    """The WebGL renderer's name as a page sees it (unmasked where the browser offers it)."""
    page = browser.new_page()
    name = page.evaluate(
        """(() => { const gl = document.createElement("canvas").getContext("webgl");
                    const info = gl.getExtension("WEBGL_debug_renderer_info");
                    return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER); })()"""
    )
    page.send("Page.close")
    return name


def machine_line():
    """The processor and core count, as the other benchmark tables name the machine."""
    model = "an unknown processor"
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {len(os.sched_getaffinity(0))} cores"


if __name__ == "__main__":
    main()
