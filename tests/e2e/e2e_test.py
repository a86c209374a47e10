"""End-to-end test of one program in a real window, on a virtual X server of its own.

usage: e2e_test.py <program> <xprobe> <screenshot-dir>

Checks that a window titled "Coucou !" of 300 x 300 at (100, 100) appears, that it shows
particles (a screenshot with non-black pixels, saved as <program>.png), that the program is
still running a few seconds later, and that the window manager's close message ends it.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import demo_window  # noqa: E402

failures = []


def check(ok, what):
    print(("ok     " if ok else "FAILED ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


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

            # Some programs start with invisible particles; give them a few seconds to show.
            ppm = os.path.join(out_dir, name + ".ppm")
            lit = 0
            deadline = time.monotonic() + 8
            time.sleep(1.0)
            while time.monotonic() < deadline:
                lit = probe.shot(window, ppm)
                if lit > 0:
                    break
                time.sleep(0.25)
            png = os.path.join(out_dir, name + ".png")
            demo_window.ppm_to_png(ppm, png)
            os.remove(ppm)
            check(lit > 0, f"{name}: window shows particles ({lit} non-black pixels, {png})")

            time.sleep(2.0)
            check(process.poll() is None, f"{name}: still running a few seconds later")

            probe.close(window)
            status = demo_window.wait_exit(process, timeout=10)
            check(status is not None, f"{name}: the close message ends it (status {status})")
        finally:
            demo_window.stop(process)
            stderr = process.stderr.read().decode(errors="replace").strip()
            if stderr:
                print(f"{name} wrote on stderr:\n{stderr}")

    print(f"{name}: {'passed' if not failures else 'FAILED: ' + '; '.join(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
