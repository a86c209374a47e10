"""The page runtime in headless Chromium, with its test program (web/tests/runtime_probe.cpp):
a trap, an exit, a write and a read through a null pointer and a write past an array each end the
program with a message on the page (the kind and line of a failed check) and leave it working, an
endless loop is reported and stopped with a fresh canvas in its place, stdout and stderr reach the
console, and the program's reshape hears every size the canvas is given.

usage: runtime_test.py <conformance-dir>   (the directory with scene.html and runtime_probe.wasm)
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
import chromium  # noqa: E402
from checklist import Checks  # noqa: E402
from demo_page import DemoPage  # noqa: E402
from site_server import SiteServer  # noqa: E402

PROBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runtime_probe.cpp")


def probe_line(fault):
    """The line of the probe's source that does `fault`."""
    with open(PROBE_SOURCE, encoding="utf-8") as file:
        return next(i for i, line in enumerate(file, 1) if f'"{fault}") == 0' in line)


# How each fault ends the program, and the message the page must show. A null pointer and an
# index past an array stop the program with their kind and line, in a module without names too.
ENDINGS = [
    ("trap", "runtime_probe stopped: unreachable"),
    ("exit", "runtime_probe ended with status 3."),
    ("null-write", "runtime_probe stopped: a write through a null pointer "
                   f"(web/tests/runtime_probe.cpp, line {probe_line('null-write')})"),
    ("null-read", "runtime_probe stopped: a read through a null pointer "
                  f"(web/tests/runtime_probe.cpp, line {probe_line('null-read')})"),
    ("bounds", "runtime_probe stopped: index 100 past the end of a `float[100]`, 100 records "
               f"(web/tests/runtime_probe.cpp, line {probe_line('bounds')})"),
]
SIZES = [(600, 300), (1, 1), (300, 1), (123, 457), (300, 300)]  # canvas sizes given in turn, pixels
STATUS_SHOWN = """(() => { const s = document.getElementById("status"); const r = s.getBoundingClientRect();
                          return !s.hidden && getComputedStyle(s).visibility === "visible" && r.height > 0 ? s.textContent : null; })()"""
# The page still answers its own script and its own display refreshes.
RESPONSIVE = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))"

check = Checks()


def console_lines(demo, level):
    return [text for kind, text in demo.console if kind == level]


def main():
    directory = sys.argv[1]
    with SiteServer(directory) as url, chromium.Browser() as browser:
        for fault, message in ENDINGS:
            demo = DemoPage(browser, f"{url}scene.html?program=runtime_probe&scene={fault}")
            shown = demo.page.wait_for(STATUS_SHOWN, 10)
            check(shown is not None and message in shown, f"{fault}: the page says {shown!r}")
            check(demo.evaluate(RESPONSIVE) is True, f"{fault}: the page stays responsive")
            check(demo.frames() == 4, f"{fault}: the program drew its 4 frames before ({demo.frames()})")
            log, errors = console_lines(demo, "log"), console_lines(demo, "error")
            check("runtime_probe: started" in log, f"{fault}: stdout reaches the console ({log[:3]})")
            check(f"runtime_probe: {fault} at frame 5" in errors, f"{fault}: stderr reaches the console ({errors[:3]})")

        # An endless loop: the worker stops answering; the page hears of it and ends the worker.
        demo = DemoPage(browser, f"{url}scene.html?program=runtime_probe&scene=loop")
        demo.evaluate("window.stuck = false; instance.addEventListener('unresponsive', () => { window.stuck = true; })")
        check(demo.page.wait_for("window.stuck", 15), "loop: the page hears that the program does not answer")
        check(demo.evaluate(RESPONSIVE) is True, "loop: the page itself stays responsive")
        fresh = demo.evaluate("(() => { const old = instance.canvas; const canvas = instance.stop();"
                              " return [canvas !== old, canvas.isConnected, !old.isConnected, canvas.width, canvas.height,"
                              " Boolean(canvas.getContext('webgl'))]; })()")
        check(fresh == [True, True, True, 300, 300, True],
              f"loop: stopped, a fresh 300 x 300 canvas in its place that a page can draw on ({fresh})")

        # A program that asks for no more frames is still, not failed: its last frame stays, a step
        # draws nothing and waits for nothing, and a resize, which posts a frame, draws one more.
        demo = DemoPage(browser, f"{url}scene.html?program=runtime_probe&scene=still")
        demo.wait_frames(5)
        time.sleep(1)
        check(demo.frames() == 5 and demo.page.evaluate(STATUS_SHOWN) is None,
              f"still: 5 frames and no message ({demo.frames()}, {demo.page.evaluate(STATUS_SHOWN)!r})")
        check(demo.evaluate("instance.ended === null && instance.state.still === true"), "still: it has not ended")
        demo.resize(200, 200)
        demo.wait_frames(1)
        again = demo.page.wait_for("instance.state.still", 5)
        check(demo.frames() == 6 and again, f"still: a resize draws one more, and it is still again ({demo.frames()})")

        # Reshape on every size, and the drawing follows.
        demo = DemoPage(browser, f"{url}scene.html?program=runtime_probe")
        demo.wait_frames(3)
        for width, height in SIZES:
            demo.resize(width, height)
            demo.wait_frames(2)
            heard = f"reshape {width} {height}" in console_lines(demo, "log")
            viewport = demo.context()["viewport"]
            check(heard and viewport == [0, 0, width, height],
                  f"reshape hears {width} x {height} (viewport {viewport})")
    return check.result("runtime")


if __name__ == "__main__":
    sys.exit(main())
