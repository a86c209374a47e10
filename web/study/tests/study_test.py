"""The study controls of one program's page in headless Chromium: pause holds the picture, a step
draws exactly one frame, restart goes back to frame 0 and frees the old instance, a frame link
gives the same picture every time (as does the frame before it and a step), each speed draws its
frames a display refresh, the sources shown are the files, the keys never scroll the page.

usage: study_test.py <site-dir> <program>...   (the site built with the programs' .wasm; the
       programs in turn, in one browser and one site server)
"""

import functools
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import ROOT, Checks, Tab, wait_lit  # noqa: E402
from session import Session, run_cases  # noqa: E402

HOLD_S = 0.5        # seconds between the two pictures of a paused page
LINK_FRAME = 120    # the frame the link tests open
REFRESHES = 40      # display refreshes counted at each speed
SPEEDS = [2, 4, 0.5, 0.25]  # the speeds whose frames are counted
STEPS_TO_LIT = 120  # frames stepped at most, while paused, to reach one that shows particles
COLLECTIONS = 3     # garbage collections asked for before a dropped instance must be gone
NARROW = (480, 800)  # a phone-sized window, pixels: the sources go below the canvas


def included_files(path):
    """`path` and every file of ours it includes, directly or not."""
    found = {path}
    with open(os.path.join(ROOT, path), encoding="utf-8") as file:
        for included in re.findall(r'^#include "([^"]+)"', file.read(), re.M):
            if included not in found:
                found |= included_files(included)
    return found


def study(session, program):
    check = Checks(program, name_each=True)
    with session.case() as (base, browser):
        tab = Tab(browser)
        page = f"{base}{program}.html"
        tab.open(page)
        check(tab.wait_for("window.study && study.frame > 5"), "runs live from the first frame")
        timed = tab.evaluate("study.allTimed")
        kind = tab.evaluate("document.querySelector('.study-kind').textContent")
        check(("timed" in kind) == timed, f"says which kind it is: {kind!r}")

        # Pause holds the frame and the picture. Some programs show only a few pixels, and not in
        # every frame: the test steps on to a frame that shows some.
        tab.evaluate("document.getElementById('study-pause').click()")
        for _ in range(STEPS_TO_LIT):
            if tab.shot("#canvas").lit() > 0:
                break
            tab.evaluate("study.step()")
        tab.evaluate("study.idle()")
        frame = tab.evaluate("study.frame")
        first = tab.shot("#canvas")
        time.sleep(HOLD_S)
        second = tab.shot("#canvas")
        check(first.lit() > 0 and tab.evaluate("study.paused"), f"paused at frame {frame}, showing {first.lit()} lit pixels")
        check(first.differs(second) == 0, "paused: two pictures half a second apart are the same")
        check(tab.evaluate("study.frame") == frame, f"paused: the frame number stays at {frame}")
        shown = tab.evaluate("document.getElementById('readout-frame').textContent")
        check(shown == str(frame), f"the readout says frame {frame} (shows {shown})")

        # Resized while paused, the canvas shows the same frame at its new size, and back again.
        tab.evaluate("study.resize(0, 600, 300)")
        wide_lit = wait_lit(tab, "#canvas")
        tab.evaluate("study.resize(0, 300, 300)")
        tab.wait_for("study.runs[0].state.frame === %d && !study.runs[0].state.seeking" % frame)
        back = tab.shot("#canvas")
        check(wide_lit > 0 and back.differs(first) == 0 and tab.evaluate("study.frame") == frame,
              f"resized while paused: frame {frame} drawn again at 600 x 300 ({wide_lit} lit), and as it was at 300 x 300")

        # A step by its key: one more frame, a new picture.
        tab.evaluate("document.activeElement.blur()")
        tab.key(".", "Period")
        tab.evaluate("study.idle()")
        check(tab.evaluate("study.frame") == frame + 1, "the . key steps exactly one frame")
        changed = tab.shot("#canvas").differs(second)
        check(changed > 0, f"the step changes the picture ({changed} pixels)")
        tab.evaluate("document.getElementById('study-step').click(); study.idle()")
        check(tab.evaluate("study.frame") == frame + 2, "the step button steps exactly one frame")

        # Space resumes and pauses again; the button says which.
        tab.key(" ", "Space")
        check(tab.wait_for(f"study.frame > {frame + 4}", 10), "Space resumes")
        tab.key(" ", "Space")
        label = tab.evaluate("document.getElementById('study-pause').textContent")
        check(tab.evaluate("study.paused") and label == "Resume", f"Space pauses again (button: {label!r})")

        # Space pauses and resumes wherever the focus is: on a focused button it does not press it.
        tab.evaluate("document.getElementById('study-step').focus()")
        tab.key(" ", "Space")
        tab.evaluate("study.idle()")
        check(not tab.evaluate("study.paused"), "Space on the focused Step button resumes, as anywhere")
        tab.key(" ", "Space")
        tab.evaluate("study.idle()")
        held = tab.evaluate("study.frame")
        time.sleep(0.2)
        check(tab.evaluate("study.paused") and tab.evaluate("study.frame") == held,
              "and pauses again, without the button stepping on")

        # The controls are labelled buttons a keyboard reaches: Enter on the focused one presses it.
        labels = tab.evaluate("[...document.querySelectorAll('.study-controls button')].map(b =>"
                              " b.tabIndex >= 0 && !b.disabled ? (b.getAttribute('aria-label') || b.textContent).trim() : '')")
        check(len(labels) == 10 and all(labels), f"ten labelled buttons a keyboard reaches: {labels}")
        tab.evaluate("document.getElementById('study-pause').focus()")
        tab.key("Enter", "Enter", "\r")
        check(not tab.evaluate("study.paused"), "Enter on the focused Resume button resumes")
        tab.key("Enter", "Enter", "\r")
        check(tab.evaluate("study.paused"), "and Enter again pauses")
        tab.evaluate("document.activeElement.blur()")

        # Restart without reloading: frame 0, still paused, and the previous instance of the
        # program (with its memory) is let go.
        tab.evaluate("window.notReloaded = true; window.previous = new WeakRef(study.runs[0].instance);"
                     " document.getElementById('study-restart').click()")
        check(tab.wait_for("!study.busy && study.frame === 0", 20) and tab.evaluate("window.notReloaded"),
              "restart brings the frame number back to 0 without a reload")
        for _ in range(COLLECTIONS):
            tab.page.send("HeapProfiler.collectGarbage")
        check(tab.evaluate("previous.deref() === undefined"), "the program's previous instance is collected")
        tab.evaluate("document.getElementById('study-step').click(); study.idle()")
        check(tab.evaluate("study.frame") == 1, "after a restart a step draws frame 1")

        # Speeds: fixed-step programs draw `speed` frames a display refresh (below 1, one every
        # 1/speed refreshes), timed ones one a refresh. Frames and refreshes are counted by the
        # worker and read from one of its states, so they agree however far the page's own
        # refreshes run ahead of a loaded worker's; the page's count only bounds the worker's.
        tab.evaluate("study.resume()")
        for speed in SPEEDS:
            tab.click(f'[data-speed="{speed}"]')
            tab.wait_for(f"study.runs[0].state.speed === {speed}", 10)
            counts = "[study.runs[0].state.frame, study.runs[0].state.refreshes]"
            (frame0, refresh0), (frame1, refresh1) = tab.evaluate(
                f"new Promise(done => {{ const start = {counts}; let n = 0;"
                f" const count = () => (++n === {REFRESHES} ? done([start, {counts}])"
                " : requestAnimationFrame(count)); requestAnimationFrame(count); })")
            frames, refreshes = frame1 - frame0, refresh1 - refresh0
            expected = refreshes * (1 if timed else speed)
            check(abs(frames - expected) <= (0 if timed or speed >= 1 else 1)
                  and REFRESHES // 2 <= refreshes <= REFRESHES + 2,
                  f"speed {speed}: {frames} frames in {refreshes} of the program's refreshes, {REFRESHES} of the page's")
        tab.click('[data-speed="1"]')
        tab.evaluate("study.pause()")

        # The frame link, opened twice: the same frame, the same picture.
        pictures = []
        for _ in range(2):
            tab.open(f"{page}?frame={LINK_FRAME}")
            arrived = tab.wait_for(f"window.study && !study.busy && study.frame === {LINK_FRAME}", 60)
            shown = tab.evaluate("document.getElementById('readout-frame').textContent")
            check(arrived and shown == str(LINK_FRAME) and tab.evaluate("study.paused"),
                  f"?frame={LINK_FRAME} stops at frame {LINK_FRAME} (says {shown})")
            time.sleep(0.2)
            pictures.append(tab.shot("#canvas"))
        check(pictures[0].differs(pictures[1]) == 0,
              f"?frame={LINK_FRAME} gives the same picture both times ({pictures[0].lit()} lit pixels)")
        tab.open(f"{page}?frame={LINK_FRAME - 1}")
        tab.wait_for(f"window.study && !study.busy && study.frame === {LINK_FRAME - 1}", 60)
        tab.evaluate("study.step()")
        tab.evaluate("study.idle()")
        stepped = tab.shot("#canvas")
        check(tab.evaluate("study.frame") == LINK_FRAME and stepped.differs(pictures[0]) == 0,
              f"?frame={LINK_FRAME - 1} and a step show the same picture as ?frame={LINK_FRAME}")
        tab.evaluate("document.getElementById('study-link').click()")
        link = tab.evaluate("document.querySelector('#study-link-out a').href")
        check(link.endswith(f"{program}.html?frame={LINK_FRAME}"), f"'link to this frame' gives {link}")

        # The sources shown are every file of ours the program's unit includes, and its effect's
        # units, each as its text with a link to the file itself.
        shown_files = tab.evaluate("[...document.querySelectorAll('.study-source')].map(s => s.dataset.file)")
        expected = included_files(f"programs/{program}.cpp")
        expected |= {path[:-2] + ".cpp" for path in expected
                     if path.startswith("effects/") and os.path.exists(os.path.join(ROOT, path[:-2] + ".cpp"))}
        check(expected <= set(shown_files), f"the page shows every file it is compiled from: missing {sorted(expected - set(shown_files))}")
        for path, text, href in tab.evaluate(
                "[...document.querySelectorAll('.study-source')].map(s => [s.dataset.file,"
                " s.querySelector('pre').textContent, s.previousElementSibling.querySelector('a').href])"):
            with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                check(text == f.read(), f"the page shows {path} as it is")
            check(tab.evaluate(f"fetch({href!r}).then(r => r.ok)"), f"the link to {path} resolves")

        # On a narrow screen the sources go below the canvas, and the keys do not scroll the page.
        tab.viewport(*NARROW)
        below = tab.evaluate("document.getElementById('panels').getBoundingClientRect().top >="
                                 " document.getElementById('canvas').getBoundingClientRect().bottom")
        check(below, "on a narrow screen the sources are below the canvas")
        tab.evaluate("document.activeElement.blur(); window.scrollTo(0, 0)")
        tab.key(" ", "Space")
        tab.key(".", "Period")
        tab.key(" ", "Space")
        time.sleep(0.2)
        check(tab.evaluate("window.scrollY") == 0, "Space and . leave the page where it is")

        check(not tab.problems(), f"no console error or warning: {tab.problems()[:5]}")
    return check.result()


def main():
    site, programs = sys.argv[1], sys.argv[2:]
    with Session(site) as session:
        return run_cases([(program, functools.partial(study, session, program)) for program in programs])


if __name__ == "__main__":
    sys.exit(main())
