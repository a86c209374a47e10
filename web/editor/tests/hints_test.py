"""Every "Where to begin" suggestion shows something: on each program's page, its "Try" button
puts the suggested value in place, Run compiles and runs it, and the program's gallery frame
differs from the shipped program's by at least MIN_CHANGED pixels. The programs in turn, in one
browser and one site server.

usage: hints_test.py <site-dir> <program>...
"""

import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_page import ROOT, Checks, EditorTab  # noqa: E402
from session import Session, run_cases  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools"))
from programs import PROGRAMS  # noqa: E402

GALLERY_FRAME = {row[0]: row[4] for row in PROGRAMS}  # the frame of each program's picture
MIN_CHANGED = 20  # pixels of the gallery frame a suggestion must change (particles10 and 11 light about 30)


def hints_of(check, tab, program):
    frame = GALLERY_FRAME[program]
    shipped = tab.picture_at(frame)
    points = tab.evaluate("[...document.querySelectorAll('#editor-starting-points li')].map(li =>"
                          " [li.querySelector('.editor-start').textContent, li.textContent])")
    check(2 <= len(points) <= 3, f"{program}: {len(points)} suggestions")
    for index, (where, said) in enumerate(points):
        path = where.split(",")[0]
        tab.evaluate(f"document.querySelectorAll('#editor-starting-points .editor-try')[{index}].click()")
        status = tab.run()
        if not check("Running your edit" in status, f"{program}, {where}: the suggestion runs: {status!r}"):
            continue
        changed = tab.picture_at(frame).differs(shipped)
        check(changed >= MIN_CHANGED, f"{program}, {where} ({said.split(' ', 3)[-1][:60]}…): "
              f"{changed} pixels of frame {frame} changed")
        tab.evaluate(f"sourceEditor.replaceText({path!r}, sourceEditor.shipped.get({path!r}))")


def hints(session, program):
    check = Checks(f"hints {program}", name_each=True)
    with session.case() as (base, browser):  # one tab at a time, so one compiler is held at a time
        tab = EditorTab(browser, base, program)
        hints_of(check, tab, program)
        check(not tab.problems(), f"no console error or warning: {tab.problems()[:5]}")
    return check.result()


def main():
    site, programs = sys.argv[1], sys.argv[2:]
    with Session(site) as session:
        return run_cases([(f"hints {program}", functools.partial(hints, session, program)) for program in programs])


if __name__ == "__main__":
    sys.exit(main())
