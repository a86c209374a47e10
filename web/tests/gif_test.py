"""Browser test of "Save frames a to b as GIF" on a program's page, against the native program.

usage: gif_test.py <site-dir> <native-build>

Checks that saving frames 101 to 110 of particles01 downloads a GIF of 10 frames at the gallery's
4 hundredths of a second each, whose frames match the native program's frames 101 to 110 (the
frame tap's clock at 16 ms, compared by the two-rasteriser rule of docs/web.md); that the page's
own canvas meanwhile stays on the frame it was paused at; that a range it cannot save is said
on screen; and that the GIF of a program whose number was dragged in the editor is the dragged
program: its frame is the canvas's, not the shipped program's.
"""

import glob
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "web", "study", "tests"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "web", "editor", "tests"))
import compare_builds  # noqa: E402
from checks import Checks, SiteServer, Tab, chromium  # noqa: E402
from conformance_test import unmatched  # noqa: E402
from same_frames_test import ALLOWED_PIXELS, ALLOWED_SHARE, CHANNEL, lit  # noqa: E402
from editor_page import EditorTab  # noqa: E402
from tweak_test import DRAGS, alt_drag, number_at  # noqa: E402

PROGRAM, FIRST, LAST = "particles01", 101, 110
PAUSED_AT = 30  # the frame the page shows while the GIF is made
DRAGGED_AT = 105  # the frame of the dragged program saved as a GIF of one frame
SAVE_WAIT_S = 120

check = Checks()

# (first, last, what the status must say)
BAD_RANGES = [
    ("110", "101", "comes before"),
    ("0", "10", "counted from 1"),
    ("1", "1000", "at most 500"),
    ("1.5", "3", "whole numbers"),
]


def save(tab, first, last):
    tab.evaluate(f"document.getElementById('gif-first').value = {first!r}; document.getElementById('gif-last').value = {last!r}")
    tab.click("#gif-save")


def gif_frames(path, out_dir):
    """The GIF's frames as PPM bytes, whole (coalesced), and each frame's delay in hundredths."""
    delays = subprocess.run(["identify", "-format", "%T\n", path], capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["convert", path, "-coalesce", os.path.join(out_dir, "frame-%03d.ppm")], check=True)
    frames = []
    for name in sorted(glob.glob(os.path.join(out_dir, "frame-*.ppm"))):
        with open(name, "rb") as file:
            frames.append(file.read())
    return frames, [int(d) for d in delays]


def downloaded(downloads, name):
    """The path of download `name` once it is there; None if it does not come."""
    path = os.path.join(downloads, name)
    deadline = time.monotonic() + 30
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    return path if os.path.exists(path) else None


def close_enough(a, b):
    apart = unmatched(a, b, CHANNEL)
    return apart <= max(ALLOWED_PIXELS, ALLOWED_SHARE * max(lit(a) + lit(b), 1)), apart


def dragged_gif(browser, url, downloads, native):
    """A number of the program dragged in its editor at DRAGGED_AT: the GIF of that frame shows
    what the canvas shows, and not the shipped program's frame."""
    tab = EditorTab(browser, url, PROGRAM)
    tab.evaluate(f"study.moveTo({DRAGGED_AT})")
    path, line_text, number, dx, by = DRAGS[PROGRAM]
    alt_drag(tab, path, number_at(tab, path, line_text, number), dx, by=by)
    shown = tab.wait_for(f"!study.busy && study.paused && study.frame === {DRAGGED_AT}"
                         " && study.runs[0].state.presented === study.runs[0].state.frame", 60)
    dragged = tab.source(path) != tab.evaluate(f"sourceEditor.shipped.get({path!r})")
    check(shown and dragged and tab.evaluate("sourceEditor.tweaker.timings.length") > 0,
          f"the dragged program is on the canvas at frame {DRAGGED_AT}")
    canvas = tab.shot("#canvas").to_ppm()
    save(tab, DRAGGED_AT, DRAGGED_AT)
    tab.wait_for("/^(Saved|No GIF)/.test(document.getElementById('gif-status').innerText)", SAVE_WAIT_S)
    name = f"{PROGRAM}-frames-{DRAGGED_AT}-{DRAGGED_AT}.gif"
    gif = downloaded(downloads, name)
    if not check(gif is not None, f"the dragged program's {name} is downloaded"):
        return
    with tempfile.TemporaryDirectory() as out:
        frames, _ = gif_frames(gif, out)
    same, apart = close_enough(canvas, frames[0])
    check(len(frames) == 1 and lit(frames[0]) > 0 and same,
          f"its frame is the canvas's ({apart} pixels unmatched)")
    same, apart = close_enough(native[DRAGGED_AT], frames[0])
    check(not same, f"and not the shipped program's frame {DRAGGED_AT} ({apart} pixels unmatched)")


def main():
    site, native_build = sys.argv[1:3]
    native = compare_builds.frames_at([os.path.join(native_build, "bin", PROGRAM)], range(FIRST, LAST + 1), True)
    with tempfile.TemporaryDirectory() as downloads, SiteServer(site) as url, chromium.Browser() as browser:
        browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        tab = Tab(browser)
        tab.open(f"{url}{PROGRAM}.html?frame={PAUSED_AT}")
        tab.wait_for(f"window.study && !study.busy && study.frame === {PAUSED_AT}", 60)
        before = tab.shot("#canvas")

        for first, last, said in BAD_RANGES:
            save(tab, first, last)
            status = tab.evaluate("document.getElementById('gif-status').innerText")
            check(said in status, f"frames {first} to {last}: the page says why not ({status!r})")

        save(tab, FIRST, LAST)
        tab.wait_for("/^(Saved|No GIF)/.test(document.getElementById('gif-status').innerText)", SAVE_WAIT_S)
        status = tab.evaluate("document.getElementById('gif-status').innerText")
        name = f"{PROGRAM}-frames-{FIRST}-{LAST}.gif"
        check(status and status.startswith(f"Saved {name}"), f"the page says the GIF is saved ({status!r})")
        path = downloaded(downloads, name)
        if not check(path is not None, f"{name} is downloaded ({os.listdir(downloads)})"):
            return check.result("gif")

        check(tab.evaluate("study.frame") == PAUSED_AT and tab.shot("#canvas").differs(before) == 0,
              f"the page's canvas stays on frame {PAUSED_AT} while the GIF is drawn")
        frames, delays = gif_frames(path, downloads)
        check(len(frames) == LAST - FIRST + 1 and set(delays) == {4},
              f"the GIF holds {LAST - FIRST + 1} frames of 4 hundredths of a second ({len(frames)}, {sorted(set(delays))})")
        for frame, picture in zip(range(FIRST, LAST + 1), frames):
            apart = unmatched(native[frame], picture, CHANNEL)
            shown = max(lit(native[frame]) + lit(picture), 1)
            check(lit(picture) > 0 and apart <= max(ALLOWED_PIXELS, ALLOWED_SHARE * shown),
                  f"its frame {frame} matches the native frame {frame} ({apart} unmatched of {shown} lit)")
        # Chromium's note on reading pixels back is a performance hint, not a fault.
        problems = [line for line in tab.problems() if "GPU stall due to ReadPixels" not in line]
        check(not problems, "no console errors or warnings" + (": " + " | ".join(problems[:5]) if problems else ""))
        dragged_gif(browser, url, downloads, native)
    return check.result("gif")


if __name__ == "__main__":
    sys.exit(main())
