"""The programs' pages show the native programs' frames: for each program, two frames opened by
link (`?frame=K`, replayed at 16 ms a frame) in headless Chromium against the same frames of the
native build (GL 1.1 on Mesa, Xvfb, the frame tap's clock at 16 ms a frame), compared with the
two-rasteriser rule of docs/web.md.

usage: same_frames_test.py <site-dir> <native-build> <out-dir> [program ...] [--doc FILE]

A pixel is unmatched when no pixel of the other picture within one pixel of its place comes within
16 levels in every channel; a frame fails when its unmatched pixels exceed its program's share of
the lit pixels (ALLOWED_SHARE) and a few pixels (ALLOWED_PIXELS). With --doc the table of every program goes into the "same frames"
section of that Markdown file. Both pictures and their difference are kept in <out-dir> for a
frame that fails.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)
import chromium  # noqa: E402
import compare_builds  # noqa: E402
from checklist import Checks  # noqa: E402
from conformance_test import keep, unmatched  # noqa: E402
from doc_sections import write_section  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402

CHANNEL = 16  # levels a matching pixel may differ by in each channel
ALLOWED_SHARE = 0.05  # unmatched pixels a frame may have, as a share of the lit pixels of both pictures
# particles02's coplanar squares tie under GL_LEQUAL: which one wins a pixel depends on each
# rasteriser's last bit of depth. The pictures look the same; their pixels differ more.
ALLOWED_SHARE_OF = {"particles02": 0.25}
ALLOWED_PIXELS = 4  # unmatched pixels any frame may have (a few edge pixels of a nearly empty frame)
ARRIVAL_WAIT_S = 120  # seconds a page may take to reach a link's frame
SECTION = "same frames"  # the marked section of --doc this script owns
CANVAS = "(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"


def frames_of(row):
    """The two frames compared: the gallery's picture and the next frame of its animation (many
    programs show nothing far from their picture's frame)."""
    _, _, _, _, picture, _first, every = row
    return [picture, picture + every]


def lit(ppm):
    _, _, data = compare_builds.demo_window.read_ppm(ppm)
    return sum(1 for i in range(0, len(data), 3) if data[i:i + 3] != b"\0\0\0")


def page_frame(browser, url, frame):
    """The page's canvas at `frame`, opened by link, as PPM bytes."""
    tab = browser.new_page(800, 600)
    tab.goto(f"{url}?frame={frame}")
    arrived = tab.wait_for(f"window.study && !study.busy && study.paused && study.frame === {frame}", ARRIVAL_WAIT_S, 0.05)
    tab.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
    picture = tab.screenshot(*tab.evaluate(CANVAS)).to_ppm() if arrived else None
    tab.send("Page.close")
    return picture


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("site")
    parser.add_argument("native_build")
    parser.add_argument("out_dir")
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--doc")
    args = parser.parse_args()
    rows = [row for row in PROGRAMS if not args.programs or row[0] in args.programs]
    check = Checks("same frames", name_each=True)
    table = []
    with SiteServer(args.site) as url, chromium.Browser() as browser:
        for row in rows:
            name, frames = row[0], frames_of(row)
            native = compare_builds.frames_at([os.path.join(args.native_build, "bin", name)], frames, True)
            for frame in frames:
                page = page_frame(browser, f"{url}{name}.html", frame)
                if not check(page is not None, f"{name}: ?frame={frame} reaches frame {frame}"):
                    continue
                apart = unmatched(native[frame], page, CHANNEL)
                shown = max(lit(native[frame]) + lit(page), 1)
                share = ALLOWED_SHARE_OF.get(name, ALLOWED_SHARE)
                table.append((name, frame, lit(native[frame]), lit(page), apart, apart / shown))
                if not check(apart <= max(ALLOWED_PIXELS, share * shown),
                             f"{name}: frame {frame} matches the native frame ({apart} unmatched of "
                             f"{shown} lit, {100 * apart / shown:.1f} %; allowed {100 * share:g} %)"):
                    keep(args.out_dir, f"{name}-{frame}", native[frame], page)
    if args.doc:
        write_doc(args.doc, table)
    return check.result()


def write_doc(path, table):
    lines = [
        "Unmatched: pixels of either picture with no pixel of the other within one pixel of their place and "
        f"{CHANNEL} levels in every channel, as a share of the lit pixels of both; the test allows "
        f"{100 * ALLOWED_SHARE:g} % ({100 * ALLOWED_SHARE_OF['particles02']:g} % for particles02), or {ALLOWED_PIXELS} pixels.",
        "",
        "| program | frame | lit, native | lit, page | unmatched | share |",
        "|---|---|---|---|---|---|",
    ]
    for name, frame, native, page, apart, share in table:
        lines.append(f"| `{name}` | {frame} | {native:,} | {page:,} | {apart:,} | {100 * share:.1f} % |")
    worst = max((row for row in table if row[0] != "particles02"), key=lambda row: row[5], default=None)
    if worst:
        lines += ["", f"Worst but particles02: {worst[0]} frame {worst[1]}, {100 * worst[5]:.1f} % unmatched."]
    write_section(path, SECTION, "\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
