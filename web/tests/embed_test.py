"""Browser test of embed.html in an <iframe> of a test page, as another site embeds a program.

usage: embed_test.py <site-dir>

Checks that the line the index gives to paste, embed.html?program=particles05&frame=241 in a
frame of 300 x 328 at the site's address, shows the same pixels as the program's page at that
frame, with nothing visible but the canvas, the play/pause control and a link to the full page at
that frame; that Play runs it and Pause stops it; that the
canvas follows the frame's size; that the address's other study parameters go on to the full page;
that a timed program's link from a live run (its frame and clock) shows the picture the run showed,
and its link to the full page carries that clock; and that an unknown program is said on screen.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import chromium  # noqa: E402
from checklist import Checks  # noqa: E402
from site_server import SiteServer  # noqa: E402

PROGRAM, FRAME = "particles05", 241
TIMED, LIVE_FRAMES = "particles20", 135  # a timed program, and the frames its live run draws before its link is made
BAR = 28  # px: the bar of controls under the canvas (web/embed/embed.css)
WAIT_S = 30

check = Checks()

# The frame's document, its study and the rectangle of an element of it in the test page's pixels.
INNER = "document.getElementById('embedded').contentWindow"
ARRIVED = f"(s => s && !s.busy && s.paused && s.frame === {FRAME})({INNER}.study)"
VISIBLE = f"""(() => {{
  const d = {INNER}.document;
  return [...d.body.querySelectorAll('*')].filter(e => {{
    const r = e.getBoundingClientRect(), s = d.defaultView.getComputedStyle(e);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && e.children.length === 0 && e.tagName !== 'SCRIPT';
  }}).map(e => e.tagName.toLowerCase());
}})()"""


def embed(page, line):
    """Replaces the test page's body with `line`, the <iframe> another page would hold."""
    page.evaluate(f"""new Promise(done => {{
      document.body.innerHTML = {json.dumps(line)};
      document.body.style.margin = '0';
      const frame = document.querySelector('iframe');
      frame.id = 'embedded';
      frame.style.cssText = 'border:0;display:block';
      frame.onload = () => done(true);
    }})""")


def canvas_rect(page, within_frame=False):
    """The canvas's rectangle in the frame, or in the test page (as screenshots take it)."""
    inner = page.evaluate(f"(r => [r.x, r.y, r.width, r.height])({INNER}.document.getElementById('canvas').getBoundingClientRect())")
    if within_frame:
        return inner
    frame = page.evaluate("(r => [r.x, r.y])(document.getElementById('embedded').getBoundingClientRect())")
    return [frame[0] + inner[0], frame[1] + inner[1], *inner[2:]]


def main():
    site = sys.argv[1]
    with SiteServer(site) as url, chromium.Browser() as browser:
        full = browser.new_page(800, 600)
        full.goto(f"{url}{PROGRAM}.html?frame={FRAME}")
        full.wait_for(f"(s => s && !s.busy && s.frame === {FRAME})(window.study)", WAIT_S)
        rect = full.evaluate("(r => [r.x, r.y, r.width, r.height])(document.getElementById('canvas').getBoundingClientRect())")
        reference = full.screenshot(*rect)

        page = browser.new_page(800, 600)
        page.goto(f"{url}index.html")  # the test page: the site's origin, its body replaced by the frame
        line = page.evaluate("document.getElementById('embed-line').textContent")
        check(f'src="{url}embed.html?program={PROGRAM}&frame={FRAME}"' in line, f"the index shows the line to paste, with its address ({line})")
        embed(page, line)  # as pasted: 300 x 328
        arrived = page.wait_for(ARRIVED, WAIT_S)
        check(arrived, f"the embedded {PROGRAM} opens paused at frame {FRAME}")
        inner = canvas_rect(page, within_frame=True)
        check(inner == [0, 0, 300, 300], f"its canvas fills the frame above the bar ({inner})")
        shown = canvas_rect(page)
        picture = page.screenshot(*shown)
        check(reference.lit() > 0 and picture.differs(reference) == 0,
              f"it shows the pixels of {PROGRAM}.html?frame={FRAME} ({picture.differs(reference)} differ, {reference.lit()} lit)")
        visible = sorted(page.evaluate(VISIBLE))
        check(visible == ["a", "button", "canvas"], f"nothing shows but the canvas, the control and the link ({visible})")
        link = page.evaluate(f"(a => [a.href, a.target])({INNER}.document.getElementById('embed-page'))")
        check(link == [f"{url}{PROGRAM}.html?frame={FRAME}", "_blank"], f"the link opens the full page at the frame shown ({link})")

        page.evaluate(f"{INNER}.document.getElementById('embed-play').click()")
        ran = page.wait_for(f"{INNER}.study.frame > {FRAME} + 10", WAIT_S)
        moved = page.screenshot(*shown).differs(picture)
        check(ran and moved > 0, f"Play runs it ({moved} pixels changed)")
        label = page.evaluate(f"{INNER}.document.getElementById('embed-play').getAttribute('aria-label')")
        check(label == "Pause", f"the control then offers Pause ({label})")
        page.evaluate(f"{INNER}.document.getElementById('embed-play').click()")
        page.wait_for(f"{INNER}.study.paused", WAIT_S)
        page.evaluate(f"{INNER}.study.idle()")
        stopped_at = page.evaluate(f"{INNER}.study.frame")
        still = page.screenshot(*shown)
        page.pump(0.5)
        check(page.screenshot(*shown).differs(still) == 0 and page.evaluate(f"{INNER}.study.frame") == stopped_at,
              f"Pause stops it (at frame {stopped_at})")
        href = page.evaluate(f"{INNER}.document.getElementById('embed-page').href")
        check(href.endswith(f"{PROGRAM}.html?frame={stopped_at}"), f"the link follows the frame shown ({href})")

        page.evaluate("(f => { f.width = 480; f.height = 360; })(document.getElementById('embedded'))")
        grown = page.wait_for(f"{INNER}.study.runs[0].instance.context().then(c => c.viewport[2] === 480 && c.viewport[3] === {360 - BAR})", WAIT_S)
        # The canvas shows the new size once the worker has drawn the paused frame again at it.
        grown = grown and page.wait_for(f"(c => c.width === 480 && c.height === {360 - BAR})({INNER}.document.getElementById('canvas').getBoundingClientRect())", WAIT_S)
        image = page.screenshot(*canvas_rect(page))
        for _ in range(50):
            if image.lit() > 0:
                break
            page.pump(0.1)
            image = page.screenshot(*canvas_rect(page))
        check(grown and image.width == 480 and image.height == 360 - BAR and image.lit() > 0,
              f"the canvas follows the frame's size, its program's reshape hears it ({image.width} x {image.height}, {image.lit()} lit)")

        embed(page, f'<iframe src="embed.html?program={PROGRAM}&particle=7&frame={FRAME}" width="300" height="{300 + BAR}"></iframe>')
        page.wait_for(ARRIVED, WAIT_S)
        href = page.evaluate(f"{INNER}.document.getElementById('embed-page').href")
        check(href == f"{url}{PROGRAM}.html?particle=7&frame={FRAME}", f"the link keeps the address's particle ({href})")

        # A timed program run live on its full page, paused, and its link's frame and clock embedded.
        full.goto(f"{url}{TIMED}.html")
        full.wait_for(f"window.study && study.frame >= {LIVE_FRAMES}", WAIT_S)
        full.evaluate("document.getElementById('study-pause').click()")
        full.evaluate("study.idle()")
        timed_frame = full.evaluate("study.frame")
        full.wait_for("study.runs[0].state.presented === study.runs[0].state.frame", WAIT_S)
        full.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
        seen = full.screenshot(*rect)
        full.evaluate("document.getElementById('study-link').click()")
        full.wait_for("!document.getElementById('study-link-out').hidden", WAIT_S)
        query = full.evaluate("document.querySelector('#study-link-out a').search")
        embed(page, f'<iframe src="embed.html?program={TIMED}&{query[1:]}" width="300" height="{300 + BAR}"></iframe>')
        arrived = page.wait_for(f"(s => s && !s.busy && s.paused && s.frame === {timed_frame})({INNER}.study)", WAIT_S)
        page.wait_for(f"(s => s.runs[0].state.presented === s.frame)({INNER}.study)", WAIT_S)
        page.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
        picture = page.screenshot(*canvas_rect(page))
        check(arrived and "clock=" in query and seen.lit() > 0 and picture.differs(seen) == 0,
              f"embed.html?program={TIMED}{query.replace('?', '&')} shows the live run's frame {timed_frame}"
              f" ({picture.differs(seen)} differ, {seen.lit()} lit)")
        linked = page.wait_for(f"{INNER}.document.getElementById('embed-page').href.includes('clock=')", WAIT_S)
        href = page.evaluate(f"{INNER}.document.getElementById('embed-page').href")
        check(linked and href == f"{url}{TIMED}.html{query}", f"and its link to the full page carries the clock ({href})")

        embed(page, f'<iframe src="embed.html?program=particles99" width="300" height="{300 + BAR}"></iframe>')
        said = page.wait_for(f"(m => !m.hidden && m.getBoundingClientRect().height > 0 && m.textContent)({INNER}.document.getElementById('embed-message'))", WAIT_S)
        check(said and "not one of our programs" in said, f"an unknown program is said on screen ({said!r})")
        check(page.evaluate(f"{INNER}.document.getElementById('embed-play').disabled"), "and there is nothing to play")

        noise = [f"{level}: {text}" for level, text in page.console + full.console if level in ("error", "warning", "exception")]
        check(not noise, "no console errors or warnings" + (": " + " | ".join(noise[:5]) if noise else ""))
    return check.result("embed")


if __name__ == "__main__":
    sys.exit(main())
