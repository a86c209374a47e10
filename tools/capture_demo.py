"""Runs one program on a virtual display of its own and saves what it draws, frame by frame.

usage: capture_demo.py <build-dir> <program> <out-dir>

Writes <out-dir>/<program>.gif, an animation of DEMO_FRAMES consecutive frames of the program
from the first frame of its gallery animation, and <out-dir>/<program>.png, the frame of its
gallery picture, and prints where they are. The frame_tap
preload library saves the frames from the back buffer, and gives the timed programs a clock of
16 ms a frame, so the animation is the same on every run and the program's own speed does not
matter. For machines with no display to open a window on.
"""

import glob
import os
import shutil
import sys
import tempfile

import demo_window
from programs import PROGRAMS

DEMO_FRAMES = 100      # frames in the animation, consecutive
DEMO_DELAY_CS = 2      # hundredths of a second per animation frame: about a 60 Hz display's pace
CLOCK_STEP_MS = 16     # ms the clock advances per frame, about a 60 Hz display's refresh
RUN_TIMEOUT_S = 300    # seconds the run may take on a loaded machine before it counts as hung


def frames_of(name):
    """(first, last, picture): the animation's first and last frame and the screenshot's, those
    of the gallery's picture and animation."""
    picture, first = next(row[4:6] for row in PROGRAMS if row[0] == name)
    return first, first + DEMO_FRAMES - 1, picture


def main():
    build, name, out_dir = sys.argv[1:4]
    first, last, picture = frames_of(name)
    os.makedirs(out_dir, exist_ok=True)
    png = os.path.join(out_dir, name + ".png")
    gif = os.path.join(out_dir, name + ".gif")

    frames_dir = tempfile.mkdtemp(prefix=name + "-")
    try:
        with demo_window.VirtualDisplay() as display:
            process = display.launch(os.path.join(build, "bin", name), {
                "LD_PRELOAD": os.path.join(build, "tools", "libframe_tap.so"),
                "FRAME_TAP_DIR": frames_dir,
                "FRAME_TAP_SAVE_FROM": str(first),
                "FRAME_TAP_SAVE_COUNT": str(DEMO_FRAMES),
                "FRAME_TAP_EXIT_AFTER": str(last),
                "FRAME_TAP_STEP_MS": str(CLOCK_STEP_MS),
            })
            status = demo_window.wait_exit(process, timeout=RUN_TIMEOUT_S)
            demo_window.stop(process)
            stderr = process.stderr.read().decode(errors="replace").strip()
        frames = sorted(glob.glob(os.path.join(frames_dir, "frame-*.ppm")))
        if status != 0 or len(frames) != DEMO_FRAMES:
            print(f"capture_demo: {name} ended with status {status} after saving {len(frames)} of "
                  f"{DEMO_FRAMES} frames" + (f":\n{stderr}" if stderr else ""), file=sys.stderr)
            return 1
        demo_window.ppm_to_png(os.path.join(frames_dir, f"frame-{picture:06d}.ppm"), png)
        demo_window.frames_to_gif(frames, gif, DEMO_DELAY_CS)
    finally:
        shutil.rmtree(frames_dir, ignore_errors=True)
    print(f"{name} drew frames 1 to {last} on a virtual display.")
    print(f"  screenshot: {os.path.abspath(png)} (frame {picture})")
    print(f"  animation:  {os.path.abspath(gif)} (frames {first} to {last}, every one)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
