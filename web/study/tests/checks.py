"""What the study pages' browser tests share, on top of the site's DevTools client (web/browser/):
the checks (tools/checklist.py), a tab with the few things these tests do to it, small page expressions.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chromium  # noqa: E402
from checklist import Checks  # noqa: E402,F401
from site_server import SiteServer  # noqa: E402,F401

WINDOW = (1200, 900)  # the tab's viewport, CSS pixels: wide enough for the sources beside the canvas
LIT_WAIT_S = 10  # seconds a running page may take to show lit pixels


class Tab:
    """One tab of a Browser, opened on study pages."""

    def __init__(self, browser, width=WINDOW[0], height=WINDOW[1]):
        self.page = browser.new_page(width, height)

    def open(self, url):
        self.page.goto(url)

    def evaluate(self, expression, seconds=chromium.COMMAND_TIMEOUT_S):
        """The expression's value; one that is a promise is awaited for up to `seconds`."""
        return self.page.evaluate(expression, seconds)

    def wait_for(self, expression, seconds=20):
        return bool(self.page.wait_for(f"Boolean({expression})", seconds, 0.03))

    def click(self, selector):
        self.evaluate(f"document.querySelector({selector!r}).click()")

    def key(self, key, code, text=None):
        """A key pressed and released wherever the focus is."""
        for kind in ("keyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": code}
            if kind == "keyDown":
                event["text"] = key if text is None else text
            self.page.send("Input.dispatchKeyEvent", event)

    def shot(self, selector):
        """What the page shows in the element's box, as an Image, once the page has presented
        what it drew: the programs' workers have passed a display refresh since their last frame,
        and the page two more."""
        self.page.wait_for("!window.study || study.runs.every(run => !run.instance || run.failed"
                           " || !run.state.paused || run.state.presented === run.state.frame)", 5, 0.02)
        self.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
        # The screenshot's clip is in the document's coordinates, and only what is in view is
        # painted: the element is brought into view first, wherever the page had scrolled to.
        box = self.evaluate(f"(() => {{ const e = document.querySelector({selector!r});"
                            " e.scrollIntoView({ block: 'nearest', inline: 'nearest' });"
                            " const r = e.getBoundingClientRect();"
                            " return [r.x + scrollX, r.y + scrollY, r.width, r.height]; })()")
        return self.page.screenshot(*box)

    def viewport(self, width, height):
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def problems(self):
        """Console errors, warnings and exceptions seen so far."""
        self.page.pump()
        return [f"{level}: {text}" for level, text in self.page.console
                if level in ("error", "warning", "exception", "assert")]


def wait_lit(tab, selector, seconds=LIT_WAIT_S):
    """Screenshots the element until it shows lit pixels; the number lit (0 if it never did).
    Some programs start dark, or show only a few pixels in some frames."""
    deadline = time.monotonic() + seconds
    while True:
        lit = tab.shot(selector).lit()
        if lit > 0 or time.monotonic() > deadline:
            return lit
        time.sleep(0.05)
