"""The page runtime in headless Chromium, with its test program (web/tests/runtime_probe.cpp):
a trap, an exit, a write and a read through a null pointer and a write past an array each end the
program with a message on the page (the kind and line of a failed check) and leave it working, an
endless loop is reported and stopped with a fresh canvas in its place, stdout and stderr reach the
console, and the program's reshape hears every size the canvas is given. Every clock and random
source of the C library reads the page's own: the program's clock, and a sequence kept with the
snapshots, so a frame drawn again after going back is the frame drawn before.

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

# What the probe's time mode prints its clocks as, in ms (scene=time), against the program's
# clock (glut: glutGet(GLUT_ELAPSED_TIME)): CLOCK_REALTIME starts at 2025-01-01 00:00:00 UTC,
# CLOCK_MONOTONIC at 1000 s, clock() at 0; time() is in whole seconds.
REALTIME_START_MS = 1735689600000
MONOTONIC_START_MS = 1000000
CLOCK_READINGS = [
    ("gettimeofday", lambda glut: REALTIME_START_MS + glut),
    ("time", lambda glut: (REALTIME_START_MS + glut) // 1000 * 1000),
    ("realtime", lambda glut: REALTIME_START_MS + glut),
    ("system_clock", lambda glut: REALTIME_START_MS + glut),
    ("monotonic", lambda glut: MONOTONIC_START_MS + glut),
    ("steady_clock", lambda glut: MONOTONIC_START_MS + glut),
    ("high_resolution_clock", lambda glut: MONOTONIC_START_MS + glut),
    ("clock", lambda glut: glut),
]
RANDOM_SOURCES = ["random_device", "getentropy"]
PRINTED = 9  # the lines of readings it prints: main's and its first 8 frames'
PRINTED_WAIT_S = 10
# A frame drawn and read back through the instance: [frame, SHA-256 of its pixels].
FRAME_DIGEST = """(async frame => {
  const { frame: at, pixels } = await instance.framePixels(frame);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", pixels));
  return [at, Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("")];
})"""
GO_WAIT_S = 30  # seconds a trip to a frame may take on a busy machine

check = Checks()


def console_lines(demo, level):
    return [text for kind, text in demo.console if kind == level]


def readings(lines, kind):
    """The probe's printed readings of one kind ("clocks" or "chance"), a dict for each line."""
    found = []
    for line in lines:
        if line.startswith(f"{kind} at "):
            found.append({name: int(value) for name, value in (part.split("=") for part in line.split(":")[1].split())})
    return found


def clocks_and_chance(demo):
    """The time mode's clocks read the program's clock and its random sources draw a sequence;
    frames drawn going forward are drawn the same again after steps back and on, with the draw
    list closed and open."""
    deadline = time.monotonic() + PRINTED_WAIT_S
    while len(readings(console_lines(demo, "log"), "clocks")) < PRINTED and time.monotonic() < deadline:
        demo.page.pump(0.1)
    log = console_lines(demo, "log")
    clocks, chance = readings(log, "clocks"), readings(log, "chance")
    check(len(clocks) == PRINTED and clocks[-1]["glut"] > clocks[0]["glut"],
          f"time: main and the first frames print their clocks, which move ({[c['glut'] for c in clocks]})")
    for name, expected in CLOCK_READINGS:
        wrong = [(c["glut"], c[name]) for c in clocks if c[name] != expected(c["glut"])]
        check(clocks and not wrong, f"time: {name} reads the program's clock (glut, {name} wrong: {wrong[:3]})")
    for name in RANDOM_SOURCES:
        drawn = [c[name] for c in chance]
        check(len(set(drawn)) == len(drawn) >= 3, f"time: {name} draws a different value each time ({drawn[:4]})")

    at = demo.frames()
    wanted = [at + 10, at + 11, at + 30]  # ahead: drawn for the first time, on the stepped clock
    forward = {frame: demo.page.evaluate(f"{FRAME_DIGEST}({frame})", GO_WAIT_S) for frame in wanted}
    check(len({digest for _, digest in forward.values()}) == len(wanted),
          f"time: the frames ahead differ from each other ({[d[:8] for _, d in forward.values()]})")
    for frame in [wanted[1], wanted[0], wanted[2], wanted[1]]:
        back = demo.page.evaluate(f"{FRAME_DIGEST}({frame})", GO_WAIT_S)
        check(back == forward[frame], f"time: frame {frame} drawn again after going back is the frame drawn before"
              f" ({back[1][:8]}, before {forward[frame][1][:8]})")
    # The draw list open: its recording reads the same clocks and draws the same chance.
    demo.page.evaluate("instance.draws({ op: 'open' })", GO_WAIT_S)
    for frame in [wanted[0], wanted[2]]:
        back = demo.page.evaluate(f"{FRAME_DIGEST}({frame})", GO_WAIT_S)
        check(back == forward[frame], f"time: with the draw list open, frame {frame} is the frame drawn before"
              f" ({back[1][:8]}, before {forward[frame][1][:8]})")
    demo.page.evaluate("instance.draws({ op: 'close' })", GO_WAIT_S)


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
        demo.evaluate("window.stuck = false; instance.on('ended', (how) => { window.stuck ||= Boolean(how.unresponsive); })")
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

        clocks_and_chance(DemoPage(browser, f"{url}scene.html?program=runtime_probe&scene=time"))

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
