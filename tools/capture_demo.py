"""Runs one program on a virtual display of its own and saves what it shows.

usage: capture_demo.py <program> <xprobe> <out-dir> [seconds]

Writes <out-dir>/<program>.png (the last screenshot) and <out-dir>/<program>.gif (an animated
capture of the run) and prints where they are. For machines with no display to open a window on.
"""

import os
import shutil
import sys
import tempfile
import time

import demo_window


def main():
    program, xprobe, out_dir = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 4.0
    name = os.path.basename(program)
    os.makedirs(out_dir, exist_ok=True)
    png = os.path.join(out_dir, name + ".png")
    gif = os.path.join(out_dir, name + ".gif")

    frames_dir = tempfile.mkdtemp(prefix=name + "-")
    try:
        with demo_window.VirtualDisplay() as display:
            probe = demo_window.Probe(xprobe, display)
            process = display.launch(program)
            try:
                window = probe.find()[0]
                shots = []
                end = time.monotonic() + seconds
                while time.monotonic() < end and process.poll() is None:
                    shot = os.path.join(frames_dir, f"{len(shots):04d}.ppm")
                    probe.shot(window, shot)
                    shots.append(shot)
                    time.sleep(0.08)
                probe.close(window)
                demo_window.wait_exit(process, timeout=5)
            finally:
                demo_window.stop(process)
        demo_window.ppm_to_png(shots[-1], png)
        demo_window.frames_to_gif(shots, gif)
    finally:
        shutil.rmtree(frames_dir, ignore_errors=True)
    print(f"{name} ran for {seconds:g} s on a virtual display.")
    print(f"  screenshot: {os.path.abspath(png)}")
    print(f"  animation:  {os.path.abspath(gif)}")


if __name__ == "__main__":
    main()
