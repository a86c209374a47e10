"""Links from anyone, opened in headless Chromium: a frame that is no whole number, negative or
past the cap, a clock that is no clock of the frame, and compare pages naming missing or unknown programs. Each shows a short message and
the nearest sound state, and never hangs, goes blank, throws or lets the link write the page. The
way to a far frame shows how far it is and can be stopped. A timed program's run, live, and its
link show the same picture.

usage: links_test.py <site-dir> <program>    (a timed program whose frames are cheap: the cap is run to)
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks, SiteServer, Tab, chromium  # noqa: E402

CAP = 100000  # the furthest frame a link may ask for, as the pages state it
HEAVY = "particles14"  # a program whose frames are dear: the trip to the cap takes long enough to stop

# link (PROGRAM stands for the program's page), words of the message (None: no message), the frame
# the page then stops at (None: it is still on its way there)
PROGRAM_LINKS = [
    ("PROGRAM?frame=0", None, 0),
    ("PROGRAM?frame=-5", r"negative: showing frame 0", 0),
    ("PROGRAM?frame=abc", r"not a whole number: showing frame 0", 0),
    ("PROGRAM?frame=12.5", r"not a whole number", 0),
    ("PROGRAM?frame=1e3", r"not a whole number", 0),
    ("PROGRAM?frame=", r"not a whole number", 0),
    ("PROGRAM?frame=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E", r'"<img src=x onerror=a…" is not a whole number', 0),
    (f"PROGRAM?frame={CAP + 1}", rf"above {CAP}: showing frame {CAP}", None),
    ("PROGRAM?frame=99999999999999999999999", rf"above {CAP}", None),
    ("compare.html?a=particles03&b=particles04&frame=-1", r"negative", 0),
    ("PROGRAM?frame=5&clock=AAAA", r'clock="AAAA" does not unpack.*frame 5 is replayed on the 16 ms step', 5),
    ("PROGRAM?frame=5&clock=%3Cb%3E", r'clock="<b>" is not base64url', 5),
    ("compare.html?a=particles20&b=particles21&frame=3&clockb=Y2Rg", r'clockb="Y2Rg" .*frame 3 is replayed', 3),
]

# compare link, words of the message: the page shows the list of programs to pick from instead
COMPARE_LINKS = [
    ("compare.html", r"no program given as a; no program given as b"),
    ("compare.html?a=particles12", r"no program given as b"),
    ("compare.html?a=particles99&b=particles04", r'a="particles99" is not one of our programs'),
    ("compare.html?a=particles03&b=..%2Findex", r'b="../index" is not one of our programs'),
    ("compare.html?a=%3Cscript%3Ealert(1)%3C%2Fscript%3E&b=particles04", r'a="<script>alert\(1\)</sc…" is not one of'),
]

# Each program's nearest sibling, which its card on the index offers to compare it with.
SIBLINGS = {1: 2, 2: 1, 3: 4, 4: 3, 5: 6, 6: 5, 7: 6, 8: 9, 9: 8, 10: 11, 11: 10, 12: 13, 13: 12, 14: 13,
            15: 16, 16: 15, 17: 16, 18: 19, 19: 18, 20: 21, 21: 20, 22: 21}

LIVE_FRAMES = 135  # frames the live run draws at least before its link is made
PAIRED = "particles21"  # a timed program to run live beside the one tested
VISIBLE = "(e => !e.hidden && e.getBoundingClientRect().height > 0)"  # an element shown on the page

INJECTED = "document.querySelectorAll('img, #diff-rows script, main script').length"  # elements a link may not add


def picture_at(tab, url, frame):
    """What the page at `url` shows once paused at `frame`."""
    tab.open(url)
    arrived = tab.wait_for(f"window.study && study.arrival && !study.busy && study.paused && study.frame === {frame}", 60)
    return arrived, tab.shot("#canvas")


def live_link(check, tab, base, program):
    """The link to a frame of a live run carries the clock the run read: the linked page shows the
    picture the reader saw, where the fixed step shows another. Past a size the link says plainly
    that it replays the fixed step."""
    tab.open(f"{base}{program}.html")
    tab.wait_for(f"window.study && study.frame >= {LIVE_FRAMES}", 60)
    tab.click("#study-pause")
    tab.evaluate("study.idle()")
    frame = tab.evaluate("study.frame")
    seen = tab.shot("#canvas")
    tab.click("#study-link")
    shown = tab.wait_for(f"{VISIBLE}(document.getElementById('study-link-out'))", 10)
    link, note = tab.evaluate("[document.querySelector('#study-link-out a').href,"
                              " document.getElementById('study-link-note').textContent]")
    check(shown and re.search(rf"\?frame={frame}&clock=[A-Za-z0-9_-]+$", link) is not None and len(link) < 300,
          f"the live run's link to frame {frame} carries its clock: {link}")
    check(re.search(rf"carries the clock {program} read up to frame {frame}", note) is not None, f"and says so: {note!r}")
    arrived, linked = picture_at(tab, link, frame)
    check(arrived and seen.lit() > 0 and linked.differs(seen) == 0,
          f"the link shows the picture the live run showed at frame {frame}"
          f" ({linked.differs(seen)} of {seen.lit()} lit pixels differ)")
    tab.click("#study-link")
    tab.wait_for(f"{VISIBLE}(document.getElementById('study-link-out'))", 10)
    again = tab.evaluate("document.querySelector('#study-link-out a').href")
    check(again == link, "and the linked page's own link is the same link")
    arrived, stepped = picture_at(tab, f"{base}{program}.html?frame={frame}", frame)
    check(arrived and stepped.differs(seen) > 0,
          f"where the fixed step shows another picture ({stepped.differs(seen)} pixels differ)")

    # Two timed programs side by side: each run's clock goes in the link, and each is replayed.
    tab.open(f"{base}compare.html?a={program}&b={PAIRED}")
    tab.wait_for(f"window.study && study.frame >= {LIVE_FRAMES}", 60)
    tab.click("#study-pause")
    tab.evaluate("study.idle()")
    frame = tab.evaluate("study.frame")
    seen = [tab.shot(f"#canvas-{key}") for key in "ab"]
    tab.click("#study-link")
    tab.wait_for(f"{VISIBLE}(document.getElementById('study-link-out'))", 10)
    link = tab.evaluate("document.querySelector('#study-link-out a').href")
    check(re.search(rf"&frame={frame}&clock=[A-Za-z0-9_-]+&clockb=[A-Za-z0-9_-]+$", link) is not None,
          f"the compare page's link carries both runs' clocks: {link}")
    tab.open(link)
    arrived = tab.wait_for(f"window.study && study.arrival && !study.busy && study.paused && study.frame === {frame}", 60)
    differ = [tab.shot(f"#canvas-{key}").differs(before) for key, before in zip("ab", seen)]
    check(arrived and all(before.lit() > 0 for before in seen) and differ == [0, 0],
          f"and shows both pictures the live runs showed at frame {frame} ({differ} pixels differ)")

    # A clock too long for a link: the page hears so from the study (a run of about 10,000 frames).
    tab.open(f"{base}{program}.html")
    tab.wait_for("window.study && study.frame >= 5", 30)
    tab.evaluate(f"study.linkClocks = async () => ({{ clocks: [null], tooLong: [{program!r}] }})")
    tab.click("#study-link")
    shown = tab.wait_for(f"{VISIBLE}(document.getElementById('study-link-out'))"
                         f" && {VISIBLE}(document.getElementById('study-link-note'))", 10)
    link, note = tab.evaluate("[document.querySelector('#study-link-out a').href,"
                              " document.getElementById('study-link-note').textContent]")
    check(shown and "clock=" not in link and re.search(
          r"too many for a link: the link replays [0-9]+ frames on the 16 ms step, and the picture it shows will differ",
          note) is not None, f"a clock too long for a link: {link} says {note!r}")


def main():
    site, program = sys.argv[1:3]
    check = Checks("links", name_each=True)
    with SiteServer(site) as base, chromium.Browser() as browser:
        tab = Tab(browser)
        for link, words, frame in PROGRAM_LINKS:
            link = link.replace("PROGRAM", f"{program}.html")
            url = base + link
            tab.open(url)
            ready = tab.wait_for("window.study && study.busy !== 'starting'", 20)
            message = tab.evaluate("document.getElementById('study-message').textContent")
            if words is None:
                check(ready and message == "", f"{link}: no message")
            else:
                check(ready and re.search(words, message) is not None, f"{link}: says {message!r}")
            if frame is None:
                check(tab.wait_for(f"!study.busy && study.paused && study.frame === {CAP}", 120),
                      f"{link}: goes to frame {CAP} and stops there")
                time.sleep(0.5)
                state = tab.evaluate("[study.frame, document.getElementById('readout-state').textContent]")
                check(state == [CAP, "paused"], f"{link}: and the readout says so: {state}")
            else:
                check(tab.wait_for(f"!study.busy && study.paused && study.frame === {frame}", 20),
                      f"{link}: paused at frame {frame}")
            canvases = tab.evaluate("document.querySelectorAll('canvas').length")
            check(canvases >= 1 and tab.evaluate(INJECTED) == 0, f"{link}: the page is whole ({canvases} canvases)")

        live_link(check, tab, base, program)

        # A link's message belongs to that link: Restart starts afresh without it.
        tab.open(f"{base}{program}.html?frame=-5")
        tab.wait_for("window.study && !study.busy", 20)
        tab.click("#study-restart")
        gone = tab.wait_for("!study.busy && (m => m.hidden && m.getBoundingClientRect().height === 0)"
                            "(document.getElementById('study-message'))", 20)
        check(gone, "after Restart the link's message is no longer shown")

        # On the way to a far frame (the cap, or past it, which goes to the cap) the page says how
        # far it is, and Pause stops it there.
        for asked in (CAP, CAP + 1):
            tab.open(f"{base}{HEAVY}.html?frame={asked}")
            shown = tab.wait_for("/going to frame 100000… [0-9,]+ of 100,000/.test("
                                 "document.getElementById('readout-state').textContent)", 30)
            check(shown, f"{HEAVY}?frame={asked}: the readout shows how far the page is on its way to frame {CAP}")
            tab.click("#study-pause")
            tab.evaluate("study.idle()")
            stopped = tab.evaluate("study.frame")
            time.sleep(0.5)
            state = tab.evaluate("[study.busy, study.paused, study.frame, "
                                 "document.getElementById('readout-state').textContent]")
            check(0 < stopped < CAP and state == [None, True, stopped, "paused"],
                  f"{HEAVY}?frame={asked}: Pause stops the trip at frame {stopped}, and the page stays there: {state}")
            tab.click("#study-step")
            tab.evaluate("study.idle()")
            check(tab.evaluate("study.frame") == stopped + 1, f"{HEAVY}?frame={asked}: and a step goes on from there")

        for link, words in COMPARE_LINKS:
            tab.open(base + link)
            shown = tab.wait_for("!document.getElementById('compare-message').hidden", 10)
            message = tab.evaluate("document.getElementById('compare-message').textContent")
            check(shown and re.search(words, message) is not None, f"{link}: says {message!r}")
            state = tab.evaluate("[(s => getComputedStyle(s).display === 'none' && s.getBoundingClientRect().height === 0)"
                                 "(document.getElementById('compare-stage')),"
                                 " document.querySelectorAll('canvas').length,"
                                 " document.querySelectorAll('form.study-pick option').length > 0]")
            check(state == [True, 0, True], f"{link}: shows the list of programs to pick from, no stage and no canvas")
            named = re.findall(r"\b([ab])=(particles(?:0[1-9]|1[0-9]|2[0-2]))\b", link)
            picked = tab.evaluate("(() => { const f = document.querySelector('form.study-pick');"
                                  " return {a: f.a.value, b: f.b.value}; })()")
            check(all(picked[key] == name for key, name in named), f"{link}: keeps {named} picked ({picked})")
            check(tab.evaluate(INJECTED) == 0, f"{link}: nothing of the link became part of the page")

        # The index: a compare link on every card, and a way to pick any two.
        tab.open(base + "index.html")
        links = tab.evaluate("[...document.querySelectorAll('.programs li')].map(li =>"
                             " [li.querySelector('a').getAttribute('href'), li.querySelector('a.compare').search])")
        expected = [[f"particles{n:02}.html", f"?a=particles{n:02}&b=particles{m:02}"] for n, m in SIBLINGS.items()]
        check(links == expected, "every card on the index links to the comparison with its nearest sibling")
        first_pick = tab.evaluate("(() => { const f = document.querySelector('form.study-pick');"
                                  " return [f.a.value, f.b.value]; })()")
        check(first_pick[0] != first_pick[1], f"the index's pick starts at two programs ({first_pick})")
        tab.evaluate("(() => { const form = document.querySelector('form.study-pick');"
                     " form.a.value = 'particles10'; form.b.value = 'particles21'; form.submit(); })()")
        picked = tab.wait_for("location.pathname.endsWith('/compare.html') && window.study"
                              " && study.runs.every(run => run.frame > 0)")
        check(picked and tab.evaluate("location.search") == "?a=particles10&b=particles21",
              "the index's pick of any two opens their comparison")

        check(not tab.problems(), f"no console error or warning: {tab.problems()[:5]}")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
