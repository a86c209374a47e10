"""Browser test of programs' pages, in headless Chromium: the programs in turn, in one browser and
one site server.

usage: program_test.py <site-dir> <screenshot-dir> <program>...

Checks that the page loads with a quiet console, that its canvas is 300 x 300 with an opaque WebGL
context that has a depth buffer and no antialiasing, that it shows particles on black within a few
seconds and the picture moves, that resizes to 600 x 300, 1 x 1 and 300 x 1 reach the program's
reshape and it keeps drawing, and that it draws again after its WebGL context is lost and restored.
"""

import functools
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
from checklist import Checks  # noqa: E402
from demo_page import DemoPage  # noqa: E402
from session import Session, run_cases  # noqa: E402

# The sizes the canvas is given in turn: wide, the smallest, one pixel high, and its own again.
RESIZES = [(600, 300), (1, 1), (300, 1), (300, 300)]
PAGE_BACKGROUND = (0x1C, 0x1E, 0x24)  # the page's colour around the canvas (web/page/style.css)
FRAMES_BETWEEN_LOOKS = 10  # frames the program runs before it is looked at again

check = Checks()




def complaints(console):
    """The console entries a normal run must not have."""
    return [f"{level}: {text}" for level, text in console if level in ("error", "warning", "exception", "assert")]


def check_drawing(demo, name, when, out_dir):
    """Lit pixels within a few seconds, then a different picture some frames later."""
    first = demo.wait_lit()
    if out_dir:
        with open(os.path.join(out_dir, f"{name}{when.replace(' ', '-')}.png"), "wb") as file:
            file.write(first.to_png())
    if not check(first.lit() > 0, f"{name}: shows lit pixels{when} ({first.lit()})"):
        return None
    demo.wait_frames(FRAMES_BETWEEN_LOOKS)
    later = demo.shot()
    check(later.differs(first) > 0, f"{name}: the picture moves{when} ({later.differs(first)} pixels changed)")
    return first


def program(session, name, out_dir):
    global check
    check = Checks()
    with session.case() as (url, browser):
        demo = DemoPage(browser, f"{url}{name}.html")
        check(demo.wait_frames(3), f"{name}: the page runs frames")
        context = demo.context()
        if not check(context is not None, f"{name}: the canvas has a WebGL context"):
            return 1
        attributes = context["attributes"]
        check(context["size"] == [300, 300], f"{name}: canvas is 300 x 300 (got {context['size']})")
        check(
            (attributes["alpha"], attributes["depth"], attributes["antialias"]) == (False, True, False),
            f"{name}: the context is opaque, with depth, without antialiasing ({attributes})",
        )
        check(context["viewport"] == [0, 0, 300, 300], f"{name}: viewport covers the canvas ({context['viewport']})")

        first = check_drawing(demo, name, "", out_dir)
        if first is not None:
            corners = [first.pixel(x, y) for x in (0, 299) for y in (0, 299)]
            background = sum(pixel == PAGE_BACKGROUND for row in first.rows for pixel in row)
            check(
                corners.count((0, 0, 0)) >= 3 and background == 0,
                f"{name}: cleared to opaque black, no page showing through (corners {corners}, "
                f"{background} pixels of the page's colour)",
            )

        for width, height in RESIZES:
            demo.resize(width, height)
            ran = demo.wait_frames(3)
            context = demo.context()
            check(
                ran and context["viewport"] == [0, 0, width, height],
                f"{name}: resized to {width} x {height}, reshape sets the viewport and frames go on "
                f"(viewport {context['viewport']})",
            )
            if (width, height) == (600, 300):
                image = demo.wait_lit()
                check(image.width == 600 and image.lit() > 0, f"{name}: draws at 600 x 300 ({image.lit()} lit)")
        check_drawing(demo, name, " after the resizes", None)

        if check(demo.lose_context(), f"{name}: the WebGL context is lost"):
            check(demo.restore_context(), f"{name}: the WebGL context is restored")
            demo.wait_frames(3)
            context = demo.context()
            check(context["viewport"] == [0, 0, 300, 300], f"{name}: viewport after the restore ({context['viewport']})")
            check_drawing(demo, name, " after a context loss", out_dir)

        noise = complaints(demo.console)
        check(not noise, f"{name}: no console errors or warnings" + (": " + " | ".join(noise[:5]) if noise else ""))

    return check.result(name)


def main():
    site, out_dir, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    with Session(site) as session:
        return run_cases([(name, functools.partial(program, session, name, out_dir)) for name in programs])


if __name__ == "__main__":
    sys.exit(main())
