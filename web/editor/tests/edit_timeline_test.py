"""An edit comes back to the moment the reader was studying: after Run, the page shows the edited
program at the frame it was on, paused as it was, and the timeline goes on working on it; the
compare shows the program that ran before beside it at the same frame, both moved together.

usage: edit_timeline_test.py <site-dir>
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_page import Checks, EditorTab, SiteServer, chromium  # noqa: E402

PROGRAM = "particles05"
PAGE = f"programs/{PROGRAM}.cpp"
EDIT = (".projection = kP45,", ".projection = kP90,")  # the same fountain, seen through a wider lens
FRAME = 241        # the reader's frame: the gallery's picture
LATER = FRAME + 30  # where the timeline then takes both programs
FAR = 20000        # far enough that a Run's way back to it takes a while to draw


def at(tab, frame):
    """Every canvas of the page at `frame`, paused, reached through the timeline."""
    tab.evaluate(f"study.moveTo({frame})")
    tab.wait_for(f"study.runs.every(run => run.state.frame === {frame} && !run.state.seeking) && study.paused", 60)


def main():
    check = Checks("edit at the reader's frame")
    with SiteServer(sys.argv[1]) as base, chromium.Browser() as browser:
        tab = EditorTab(browser, base, PROGRAM)
        at(tab, LATER)
        shipped_later = tab.shot("#canvas")
        at(tab, FRAME)
        shipped = tab.shot("#canvas")

        tab.replace(PAGE, *EDIT)
        status = tab.run()
        check(tab.wait_for(f"!study.busy && study.frame === {FRAME} && study.paused", 60),
              f"after Run the page is paused at the reader's frame {FRAME}: {status!r}")
        edited = tab.shot("#canvas")
        readout = tab.text("#readout-frame")
        check(edited.lit() > 0 and edited.differs(shipped) > 0 and readout == str(FRAME),
              f"it shows the edited program there ({edited.differs(shipped)} pixels differ from the shipped frame; readout {readout})")
        at(tab, LATER)
        edited_later = tab.shot("#canvas")
        at(tab, FRAME)
        check(tab.shot("#canvas").differs(edited) == 0, "the timeline goes on and back on the edited program")

        check(not tab.evaluate("document.getElementById('editor-compare-button').disabled"),
              "the compare is offered once another program has run")
        tab.click("#editor-compare-button")
        check(tab.wait_for(f"study.runs.length === 2 && !study.busy && study.runs.every(run => run.state.frame === {FRAME})"
                           " && study.paused", 60), f"the compare opens with both programs at frame {FRAME}")
        check(tab.shot("#canvas").differs(edited) == 0 and tab.shot("#canvas-previous").differs(shipped) == 0,
              "side by side: the edit and the program that ran before, each as it was at that frame")
        at(tab, LATER)
        check(tab.shot("#canvas").differs(edited_later) == 0 and tab.shot("#canvas-previous").differs(shipped_later) == 0,
              f"the timeline moves both to frame {LATER}")
        tab.click("#editor-compare-button")
        check(tab.wait_for("study.runs.length === 1 && !document.getElementById('canvas-previous')", 30)
              and tab.wait_for(f"!study.busy && study.frame === {LATER}", 60),
              "closed again, the page shows the edit alone, at the same frame")

        # Running, a Run brings the edit to the frame the page had reached and runs on from there.
        tab.evaluate("study.resume()")
        tab.wait_for(f"study.frame > {LATER + 20}", 20)
        tab.replace(PAGE, EDIT[1], EDIT[0])
        tab.evaluate("study.pause(); study.idle()")
        reached = tab.evaluate("study.frame")
        tab.evaluate("study.resume()")
        # The lowest frame the page shows as running or paused (not while starting or on its way).
        tab.evaluate("window.lowest = Infinity; setInterval(() => { if (!study.busy && study.runs[0].instance)"
                     " lowest = Math.min(lowest, study.frame); }, 2)")
        tab.run()
        check(tab.wait_for(f"!study.paused && study.frame > {reached + 30}", 60)
              and tab.evaluate("lowest") >= reached,
              f"while running, Run brings the program to the frame the page had reached ({reached} or later,"
              f" the lowest shown {tab.evaluate('lowest')}) and it goes on running")

        # A move of the timeline during that Run's way to the frame wins: the page ends there, paused.
        tab.evaluate("study.pause(); study.idle()")
        tab.evaluate(f"study.moveTo({FAR})")
        tab.wait_for(f"!study.busy && study.frame === {FAR}", 120)
        tab.evaluate("study.resume()")
        tab.wait_for(f"study.frame > {FAR + 5}", 20)
        tab.replace(PAGE, EDIT[0], EDIT[1])
        moved_to = FAR + 40
        tab.evaluate("window.moved = false; (function look() { if (study.busy?.startsWith('going to')) {"
                     f" moved = true; study.moveTo({moved_to}); }} else setTimeout(look, 0); }})()")
        tab.run()
        moved = tab.wait_for("moved", 60)
        tab.wait_for(f"!study.busy && study.frame === {moved_to}", 60)
        tab.evaluate("new Promise(r => setTimeout(r, 1000))")
        check(moved and tab.evaluate(f"study.paused && study.frame === {moved_to} && !study.busy"),
              f"a move to frame {moved_to} during Run's way there ends at it, paused (frame"
              f" {tab.evaluate('study.frame')}, paused {tab.evaluate('study.paused')}, moved {moved})")
        check(not [line for line in tab.problems() if "GPU stall" not in line], "no errors in the console")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
