"""End-to-end test of one program in a real window, on a virtual X server of its own.

usage: e2e_test.py <program> <xprobe> <screenshot-dir>

Checks that a window titled "Coucou !" of 300 x 300 at (100, 100) appears, that it shows
particles (a screenshot with non-black pixels, saved as <program>.png), that it survives being
resized (wide, tall, 1 x 1, one pixel high) and draws again at its own size, that the window
manager's close message ends it with status 0 and nothing on stderr, and that SIGTERM ends a
second run promptly.
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import demo_window  # noqa: E402
from checklist import Checks  # noqa: E402

check = Checks()

# Sizes the running window is given in turn: wide, tall, the smallest, and one pixel high
# (the X server refuses a height of 0).
RESIZES = [(600, 300), (300, 600), (1, 1), (300, 1)]




def wait_for_particles(probe, window, png):
    """Screenshots the window until it shows non-black pixels (a few seconds at most), saves the
    last one as png and returns its non-black pixel count. Some programs start invisible."""
    ppm = png[:-4] + ".ppm"
    lit = 0
    time.sleep(1.0)
    deadline = time.monotonic() + 8
    while time.monotonic() < deadline:
        lit = probe.shot(window, ppm)
        if lit > 0:
            break
        time.sleep(0.25)
    demo_window.ppm_to_png(ppm, png)
    os.remove(ppm)
    return lit


def main():
    program, xprobe, out_dir = sys.argv[1:4]
    name = os.path.basename(program)
    os.makedirs(out_dir, exist_ok=True)

    with demo_window.VirtualDisplay() as display:
        probe = demo_window.Probe(xprobe, display)
        process = display.launch(program)
        try:
            window, x, y, width, height = probe.find()
            check(True, f'{name}: window titled "{demo_window.TITLE}" appears')
            check((width, height) == (300, 300), f"{name}: window is 300 x 300 (got {width} x {height})")
            check((x, y) == (100, 100), f"{name}: window is at (100, 100) (got ({x}, {y}))")

            png = os.path.join(out_dir, name + ".png")
            lit = wait_for_particles(probe, window, png)
            check(lit > 0, f"{name}: window shows particles ({lit} non-black pixels, {png})")

            time.sleep(2.0)
            check(process.poll() is None, f"{name}: still running a few seconds later")

            for size in RESIZES:
                probe.resize(window, *size)
                time.sleep(0.4)
                if not check(process.poll() is None, f"{name}: keeps running at {size[0]} x {size[1]}"):
                    break
            probe.resize(window, 300, 300)
            lit = wait_for_particles(probe, window, os.path.join(out_dir, name + "-after-resizes.png"))
            check(lit > 0, f"{name}: draws again at 300 x 300 after the resizes ({lit} non-black pixels)")

            probe.close(window)
            status = demo_window.wait_exit(process, timeout=10)
            check(status == 0, f"{name}: the close message ends it with status 0 (got {status})")
        finally:
            demo_window.stop(process)
            stderr = process.stderr.read().decode(errors="replace").strip()
        check(stderr == "", f"{name}: nothing on stderr" + (f" (got: {stderr})" if stderr else ""))

        process = display.launch(program)
        try:
            probe.find()
            time.sleep(0.5)
            os.kill(process.pid, signal.SIGTERM)
            status = demo_window.wait_exit(process, timeout=5)
            check(status == -signal.SIGTERM, f"{name}: SIGTERM ends it promptly (status {status})")
        finally:
            demo_window.stop(process)
            process.stderr.close()

    return check.result(name)


if __name__ == "__main__":
    sys.exit(main())
