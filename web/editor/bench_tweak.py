"""A dragged number measured in headless Chromium: from a change of the number in the editor to
the new frame 600 on the canvas (the program played again from its start with the new value),
median and 95th percentile, for one program of each family and particles14; and the tweak build
that a drag starts with.

usage: bench_tweak.py [--build DIR] [--changes N] [--out FILE ...]

Writes the "tweak" section of each --out file (docs/benchmarks.md by default; the sections other
scripts write there stay).
"""

import argparse
import datetime
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "tests"))
sys.path.insert(0, os.path.join(ROOT, "web", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from editor_page import BUILD_WAIT_S, EditorTab, SiteServer, chromium  # noqa: E402
from doc_sections import write_section  # noqa: E402
from frame_rate import machine_line  # noqa: E402

SECTION = "tweak"  # the marked section of the output files this script owns
FRAME = 600
ALT = 1            # the DevTools protocol's bit for the Alt key
# One program of each family, and the largest pool: the number stepped, by its line.
NUMBERS = [
    ("particles01", "effects/ballistic/tumbling_fountain.h", "constexpr double kTumblingLaunchSpeed = 15.0;", "15.0"),
    ("particles03", "effects/flat/flat_fountain.h", "constexpr double kLaunchSpeed = 10.0;", "10.0"),
    ("particles08", "effects/cone/cone_fountain.h", "constexpr float kHalfGravity = 4.905f;", "4.905f"),
    ("particles12", "effects/streak/streak_fountain.h", "constexpr float kHalfGravity = 4.905f;", "4.905f"),
    ("particles14", "effects/streak/streak_fountain.h", "constexpr float kHalfGravity = 4.905f;", "4.905f"),
    ("particles15", "effects/timed-streak/timed_streak.h", "constexpr double kDecayPerHeight = 0.001;", "0.001"),
    ("particles18", "effects/quad-jet/quad_jet.h", "constexpr double kDecayPerHeight = 0.01;", "0.01"),
]
POOLS = {"particles01": 1000, "particles03": 50, "particles08": 1000, "particles12": 1000, "particles14": 10000,
         "particles15": 1000, "particles18": 100}


def alt_arrow(tab, key, code, keycode):
    for kind in ("keyDown", "keyUp"):
        tab.page.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": keycode, "modifiers": ALT})


def settled(tab):
    return tab.wait_for("!sourceEditor.tweaker.building && !sourceEditor.tweaker.sending"
                        " && sourceEditor.tweaker.waitingSince === null", BUILD_WAIT_S)


def measure(base, changes):
    results = {}
    for program, path, line, number in NUMBERS:
        with chromium.Browser() as browser:
            tab = EditorTab(browser, base, program)
            tab.evaluate(f"study.moveTo({FRAME})")
            tab.wait_for(f"!study.busy && study.paused && study.frame === {FRAME}", 120)
            # The compiler loaded first, by a number the compiler needs (the pool's size: two builds).
            page = f"programs/{program}.cpp"
            at = tab.source(page).index("kParticleCount = ") + len("kParticleCount = ") + 1
            tab.evaluate(f"sourceEditor.show({page!r}); sourceEditor.view.dispatch({{ selection: {{ anchor: {at} }} }});"
                         " sourceEditor.view.focus()")
            alt_arrow(tab, "ArrowUp", "ArrowUp", 38)
            settled(tab)
            text = tab.source(path)
            at = text.index(line) + line.index(number) + 1
            tab.evaluate(f"sourceEditor.show({path!r}); sourceEditor.view.dispatch({{ selection: {{ anchor: {at} }} }});"
                         " sourceEditor.view.focus()")
            alt_arrow(tab, "ArrowUp", "ArrowUp", 38)  # the tweak build, and its start in the canvas
            settled(tab)
            build = tab.evaluate("sourceEditor.tweaker.builds.at(-1)")
            for n in range(changes):
                up = n % 4 < 2
                alt_arrow(tab, *(("ArrowUp", "ArrowUp", 38) if up else ("ArrowDown", "ArrowDown", 40)))
                settled(tab)
            timings = tab.evaluate("sourceEditor.tweaker.timings")
            frames = {t["frame"] for t in timings}
            if len(timings) != changes or frames != {FRAME}:
                raise RuntimeError(f"{program}: {len(timings)} changes shown, at frames {frames}")
            ms = sorted(t["ms"] for t in timings)
            results[program] = {"median": statistics.median(ms), "p95": ms[min(len(ms) - 1, round(0.95 * (len(ms) - 1)))],
                                "build": build, "path": path, "name": line.split()[2]}
            print(f"{program}: median {results[program]['median']:.0f} ms, p95 {results[program]['p95']:.0f} ms, "
                  f"build {build['ms']:.0f} ms", flush=True)
    return results


def section(results, changes, version):
    lines = [
        "### A dragged number: from the change to frame 600 on the canvas",
        "",
        f"Measured on {datetime.date.today()} by `web/editor/bench_tweak.py` on {machine_line()}, in {version} "
        f"(headless, the site served from this machine's loopback). Each program's page paused at frame {FRAME}; "
        f"the number stepped {changes} times with Alt+Up and Alt+Down in the editor, each change waited for: from "
        "the change in the editor's text to the new frame on the canvas (a display refresh passed since it was "
        "drawn): the value written into the tweak build's table, the program started again from main and played "
        f"to frame {FRAME} with the frames on the way not drawn. The tweak build is the one compile a drag "
        "starts with (the compiler already loaded in the page): the file's numbers read from the table (built "
        "again without those the compiler needs fixed, if any), and started in the canvas at the frame.",
        "",
        "| program | pool | number | change to frame 600: median | 95th percentile | target (median) "
        "| tweak build and start | builds |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for program, result in results.items():
        target = "500 ms" if POOLS[program] > 1000 else "100 ms"
        build = result["build"]
        lines.append(f"| {program} | {POOLS[program]} | `{result['name']}` in `{result['path']}` | "
                     f"{result['median']:.0f} ms | {result['p95']:.0f} ms | {target} | {build['ms'] / 1000:.2f} s "
                     f"| {build['rounds']} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--changes", type=int, default=20)
    parser.add_argument("--out", nargs="*", default=[os.path.join(ROOT, "docs", "benchmarks.md")])
    args = parser.parse_args()
    with SiteServer(os.path.join(args.build, "site")) as base:
        results = measure(base, args.changes)
        with chromium.Browser() as browser:
            version = browser.send("Browser.getVersion")["product"]
    text = section(results, args.changes, version)
    print(text)
    for path in args.out:
        write_section(path, SECTION, text)


if __name__ == "__main__":
    main()
