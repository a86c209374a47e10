"""The compare page in headless Chromium: both programs live on their own canvases under one set of
controls, and the rows of differing lines are exactly how the two pages of choices differ.

usage: compare_test.py <site-dir> <program-a> <program-b> [<program-a> <program-b>]...
       (each pair in turn, in one browser and one site server)
"""

import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import ROOT, Checks, Tab, wait_lit  # noqa: E402
from session import Session, run_cases  # noqa: E402

STEPS = 3  # frames stepped together while paused


def read_lines(program):
    with open(os.path.join(ROOT, "programs", program + ".cpp"), encoding="utf-8") as f:
        return f.read().splitlines()


def check_difference(check, rows, a, b):
    """The rows say how a becomes b: each row's text is the line it names, and what is left of
    a without its own lines is what is left of b without its own lines."""
    removed, added, wrong = set(), set(), []
    for kind, line_a, line_b, _, text in rows:
        i = int(line_a) - 1 if line_a else None
        j = int(line_b) - 1 if line_b else None
        if kind == "same" and not a[i] == text == b[j]:
            wrong.append(f"context {line_a}/{line_b}")
        elif kind == "only-a":
            removed.add(i)
            if a[i] != text:
                wrong.append(f"a's line {line_a}")
        elif kind == "only-b":
            added.add(j)
            if b[j] != text:
                wrong.append(f"b's line {line_b}")
    check(not wrong, f"every row shows the line it names ({len(rows)} rows; wrong: {wrong})")
    kept_a = [line for i, line in enumerate(a) if i not in removed]
    kept_b = [line for i, line in enumerate(b) if i not in added]
    check(kept_a == kept_b, f"the {len(removed)} lines of a and {len(added)} of b shown are all that differ")
    check((len(removed) + len(added) > 0) == (a != b), "the page shows a difference exactly when the files differ")


NARROW = (390, 844)  # a phone's window, CSS pixels


def compare(session, a, b):
    check = Checks(f"compare {a} {b}", name_each=True)
    with session.case() as (base, browser):
        tab = Tab(browser)
        tab.open(f"{base}compare.html?a={a}&b={b}")
        check(tab.wait_for("window.study && study.runs.every(run => run.frame > 5)"), "both programs run")
        canvases = tab.evaluate("[...document.querySelectorAll('canvas')].map(c => [c.id, c.width, c.height])")
        check(canvases == [["canvas-a", 300, 300], ["canvas-b", 300, 300]], f"two 300 x 300 canvases: {canvases}")

        for selector in ("#canvas-a", "#canvas-b"):
            lit = wait_lit(tab, selector)
            check(lit > 0, f"{selector} draws ({lit} lit pixels)")

        tab.evaluate("document.getElementById('study-pause').click(); study.idle()")
        start = tab.evaluate("study.runs.map(run => run.frame)")
        check(start[0] == start[1], f"paused together at the same frame: {start}")
        for _ in range(STEPS):
            tab.evaluate("document.getElementById('study-step').click()")
        tab.evaluate("study.idle()")
        frames = tab.evaluate("study.runs.map(run => run.frame)")
        check(frames == [start[0] + STEPS] * 2, f"{STEPS} steps move both on together: {frames}")
        rows = tab.evaluate(
            "[...document.querySelectorAll('#diff-rows tr')].map(r => [r.className, ...[...r.cells].map(c => c.textContent)])")
        check_difference(check, rows, read_lines(a), read_lines(b))

        # A phone's window: the two canvases are stacked, each whole on the screen, and the
        # page is no wider than the window (the long lines scroll inside their own box).
        tab.viewport(*NARROW)
        tab.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
        boxes = tab.evaluate("['#canvas-a', '#canvas-b'].map(s => { const r = document.querySelector(s)"
                             ".getBoundingClientRect(); return [r.left, r.right]; })")
        check(all(0 <= left and right <= NARROW[0] for left, right in boxes),
              f"in a {NARROW[0]} px window both canvases are on screen: {boxes}")
        width = tab.evaluate("document.documentElement.scrollWidth")
        check(width <= NARROW[0], f"and the page is {width} px wide")
        tab.evaluate("study.resume()")
        for selector in ("#canvas-a", "#canvas-b"):
            lit = wait_lit(tab, selector)
            check(lit > 0, f"{selector} is seen drawing there ({lit} lit pixels)")
        check(not tab.problems(), f"no console error or warning: {tab.problems()[:5]}")
    return check.result()


def main():
    site, programs = sys.argv[1], sys.argv[2:]
    if not programs or len(programs) % 2:
        raise SystemExit("the programs are named in pairs")
    pairs = list(zip(programs[::2], programs[1::2]))
    with Session(site) as session:
        return run_cases([(f"compare {a} {b}", functools.partial(compare, session, a, b)) for a, b in pairs])


if __name__ == "__main__":
    sys.exit(main())
