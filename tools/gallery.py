"""Renders every program headless and writes the gallery: a picture and a short animation per
program and a labelled contact sheet, under docs/gallery/, and the README's table of programs.

usage: gallery.py [--build DIR] [--out DIR] [--only NAME ...] [--no-readme]

Each program runs in a real window (freeglut, Mesa's software renderer) on an Xvfb of its own,
with the frame_tap preload library saving chosen frames from its back buffer, so the pictures
are taken at fixed frame counts, and answering the timed programs' clock readings with a fixed
16 ms a frame, about a 60 Hz display's refresh (their look depends on the time between frames).
So every program draws the same pictures on every run on the same C library and renderer, and the
program's own speed does not matter. On a terminal it shows its progress on stderr.
"""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import demo_window
from programs import PROGRAMS
from progress import Progress

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GIF_FRAMES = 50        # frames in each animation
GIF_DELAY_CS = 4       # hundredths of a second per animation frame
CLOCK_STEP_MS = 16     # ms the clock advances per frame, about a 60 Hz display's refresh


def render(build, out_dir, name, picture, first, every, progress):
    """Runs one program and writes <out_dir>/<name>.png and .gif; returns the GIF's size."""
    progress.running(name)
    program = os.path.join(build, "bin", name)
    tap = os.path.join(build, "tools", "libframe_tap.so")
    frames_dir = tempfile.mkdtemp(prefix=name + "-")
    try:
        with demo_window.VirtualDisplay() as display:
            process = display.launch(program, {
                "LD_PRELOAD": tap,
                "FRAME_TAP_DIR": frames_dir,
                "FRAME_TAP_SAVE_FROM": str(first),
                "FRAME_TAP_SAVE_COUNT": str(GIF_FRAMES),
                "FRAME_TAP_SAVE_EVERY": str(every),
                "FRAME_TAP_EXIT_AFTER": str(first + every * (GIF_FRAMES - 1)),
                "FRAME_TAP_STEP_MS": str(CLOCK_STEP_MS),
            })
            status = demo_window.wait_exit(process, timeout=300)
            demo_window.stop(process)
        frames = sorted(glob.glob(os.path.join(frames_dir, "frame-*.ppm")))
        if status != 0 or len(frames) != GIF_FRAMES:
            raise RuntimeError(f"{name}: status {status}, {len(frames)} frames saved")
        demo_window.ppm_to_png(os.path.join(frames_dir, f"frame-{picture:06d}.ppm"), os.path.join(out_dir, name + ".png"))
        gif = os.path.join(out_dir, name + ".gif")
        demo_window.frames_to_gif(frames, gif, GIF_DELAY_CS)
        progress.finished(name)
        return os.path.getsize(gif)
    finally:
        shutil.rmtree(frames_dir, ignore_errors=True)


def contact_sheet(out_dir, names):
    sheet = os.path.join(out_dir, "contact-sheet.png")
    args = []
    for name in names:
        args += ["-label", name, os.path.join(out_dir, name + ".png")]
    subprocess.run(["montage", *args, "-tile", "6x", "-geometry", "150x150+4+4", "-background", "#202020",
                    "-fill", "white", "-font", "DejaVu-Sans", "-pointsize", "13", "-strip",
                    "-define", "png:exclude-chunks=date,time", sheet], check=True)
    return sheet


def readme_table(out_dir):
    rel = os.path.relpath(out_dir, ROOT)
    lines = ["| program | what it shows | pool | primitive | picture | animation |",
             "|---|---|---|---|---|---|"]
    for name, what, pool, primitive, picture, _first, _every in PROGRAMS:
        lines.append(f"| `{name}` | {what} | {pool} | {primitive} | [frame {picture}]({rel}/{name}.png) | "
                     f"[GIF]({rel}/{name}.gif) |")
    return "\n".join(lines)


def update_readme(out_dir):
    path = os.path.join(ROOT, "README.md")
    with open(path) as f:
        text = f.read()
    table = "<!-- programs -->\n" + readme_table(out_dir) + "\n<!-- /programs -->"
    text, count = re.subn(r"<!-- programs -->.*?<!-- /programs -->", table, text, flags=re.S)
    if count != 1:
        raise RuntimeError("README.md has no <!-- programs --> section")
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "gallery"))
    parser.add_argument("--only", nargs="*", help="render only these programs (no contact sheet)")
    parser.add_argument("--no-readme", action="store_true", help="leave README.md as it is")
    args = parser.parse_args()

    chosen = [p for p in PROGRAMS if not args.only or p[0] in args.only]
    os.makedirs(args.out, exist_ok=True)
    with Progress(len(chosen), "gallery") as progress, \
            concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        sizes = pool.map(lambda p: render(args.build, args.out, p[0], *p[4:], progress), chosen)
        for program, size in zip(chosen, sizes):
            progress.print(f"{program[0]}: frame {program[4]}, GIF {size // 1024} KB")
    if not args.only:
        print("contact sheet:", contact_sheet(args.out, [p[0] for p in PROGRAMS]))
        if not args.no_readme:
            update_readme(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
