"""The editor measured in headless Chromium: time from Run to the edited program's first frame,
for an edit of particles01's page of choices and of its effect's header, warm (the compiler
already loaded in the page) and cold (a fresh browser: the compiler fetched and compiled first);
the compiler's bytes as served, and the memory the browser holds with it loaded.

usage: bench_edit.py [--build DIR] [--runs N] [--out FILE ...]

Writes the "editor" section of each --out file (docs/benchmarks.md and docs/web.md by default;
the sections other scripts write there stay).
"""

import argparse
import datetime
import gzip
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "tests"))
sys.path.insert(0, os.path.join(ROOT, "web", "bench"))
from editor_page import EditorTab, SiteServer, chromium  # noqa: E402
from doc_sections import write_section  # noqa: E402
from frame_rate import machine_line  # noqa: E402

SECTION = "editor"  # the marked section of the output files this script owns
PROGRAM = "particles01"
# What is edited, and the n-th edit's text: each run compiles a change it has not seen.
EDITS = [
    ("page of choices", "programs/particles01.cpp", "kParticleCount = 1000;", lambda n: f"kParticleCount = {900 + n};"),
    ("effect header", "effects/ballistic/tumbling_fountain.h", "kTumblingFade = 0.05;",
     lambda n: f"kTumblingFade = 0.0{n + 1}5;"),
]


def run_edit(tab, path, old, new):
    """Makes one edit and presses Run: the editor's own figures for it."""
    tab.replace(path, old, new)
    status = tab.run()
    if "Running your edit" not in status:
        raise RuntimeError(f"the edit did not run: {status}")
    return tab.evaluate("sourceEditor.timings.at(-1)")


def browser_memory_kb(browser):
    """Proportional set size of the browser and every process it started, kB."""
    total = 0
    pids = [browser.process.pid]
    while pids:
        pid = pids.pop()
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                pids += [int(child) for child in children.read().split()]
        except (FileNotFoundError, ProcessLookupError):
            continue
    return total


def compiler_bytes(site):
    """(bytes, gzip-compressed bytes) of the compiler's files as the site serves them."""
    folder = os.path.join(site, "editor", "clang")
    plain = packed = 0
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as file:
            data = file.read()
        plain += len(data)
        packed += len(gzip.compress(data, 6))
    return plain, packed


def measure(base, runs):
    results = {}
    for label, path, old, make in EDITS:
        cold, cold_compile = [], []
        for n in range(runs):
            with chromium.Browser() as browser:
                tab = EditorTab(browser, base, PROGRAM)
                timing = run_edit(tab, path, old, make(n))
                cold.append(timing["firstFrameMs"])
                cold_compile.append(timing["compileMs"])
        warm, warm_compile = [], []
        with chromium.Browser() as browser:
            tab = EditorTab(browser, base, PROGRAM)
            before = browser_memory_kb(browser)
            run_edit(tab, path, old, make(runs))  # loads the compiler
            loaded = browser_memory_kb(browser)
            text = make(runs)
            for n in range(runs):
                timing = run_edit(tab, path, text, make(n))
                text = make(n)
                warm.append(timing["firstFrameMs"])
                warm_compile.append(timing["compileMs"])
        results[label] = {"cold": cold, "cold_compile": cold_compile, "warm": warm, "warm_compile": warm_compile,
                          "memory_kb": (before, loaded), "units": timing["units"]}
        print(f"{label}: warm {statistics.median(warm):.0f} ms, cold {statistics.median(cold):.0f} ms", flush=True)
    return results


def section(results, runs, served, version):
    seconds = lambda values: f"{statistics.median(values) / 1000:.2f} s"  # noqa: E731
    spread = lambda values: f"{min(values) / 1000:.2f} – {max(values) / 1000:.2f} s"  # noqa: E731
    lines = [
        "### From Run to the edited program's first frame",
        "",
        f"Measured on {datetime.date.today()} by `web/editor/bench_edit.py` on {machine_line()}, in {version} "
        "(headless, the site served from this machine's loopback). From pressing Run to the edited program's first "
        "frame in the page: the edited units compiled by clang in the compile worker, linked with the site's "
        "objects of "
        f"every other unit, the module started in the canvas. Median of {runs}; cold is a fresh browser (the compiler "
        "fetched and compiled first), warm the same page after its first Run, each run a change it has not compiled.",
        "",
        "| edit | units compiled | warm: Run to first frame | range | of it compiling and linking "
        "| cold: Run to first frame | range |",
        "|---|---|---|---|---|---|---|",
    ]
    for (label, path, *_), result in zip(EDITS, results.values()):
        units = ", ".join(f"`{unit}`" for unit in result["units"])
        lines.append(f"| {label}: `{path}` | {units} | {seconds(result['warm'])} | {spread(result['warm'])} | "
                     f"{seconds(result['warm_compile'])} | {seconds(result['cold'])} | {spread(result['cold'])} |")
    plain, packed = served
    before, loaded = next(iter(results.values()))["memory_kb"]
    lines += [
        "",
        f"The compiler as served (`editor/clang/`: clang and lld in WebAssembly, their script, the headers and "
        f"libraries of wasi-libc and libc++): {plain / 1e6:.1f} MB, {packed / 1e6:.1f} MB gzip-compressed. Fetched "
        "the first time a page's Run needs it, then kept by the page's compile worker for every later Run. The "
        f"browser's memory (proportional set size of all its processes) on `{PROGRAM}`'s page: "
        f"{before / 1024:.0f} MB with the editor open, {loaded / 1024:.0f} MB with the compiler loaded after "
        f"one Run (+{(loaded - before) / 1024:.0f} MB).",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", nargs="*", default=[os.path.join(ROOT, "docs", "benchmarks.md"),
                                                     os.path.join(ROOT, "docs", "web.md")])
    args = parser.parse_args()
    site = os.path.join(args.build, "site")
    with SiteServer(site) as base:
        results = measure(base, args.runs)
        with chromium.Browser() as browser:
            version = browser.send("Browser.getVersion")["product"]
    text = section(results, args.runs, compiler_bytes(site), version)
    print(text)
    for path in args.out:
        write_section(path, SECTION, text)


if __name__ == "__main__":
    main()
