"""A program's page in the browser, as the tests and the benchmark look at it: its canvas, its
frames, what it shows, and the things done to it (resizes, a lost and restored WebGL context),
all through the page runtime's instance, whose worker owns the canvas.
"""

import time

# The page's running program: the runtime instance of a study page's first run, or of a page with
# one program (window.instance). Its worker draws the frames; the page hears of each.
INSTANCE = "(window.study ? (study.runs[0] && study.runs[0].instance) : window.instance)"

LIT_WAIT_S = 8  # seconds a page may take to show lit pixels (a program may start invisible)
FRAMES_WAIT_S = 10  # seconds a page may take to run a few frames on a busy machine


class DemoPage:
    def __init__(self, browser, url, width=800, height=600):
        self.page = browser.new_page(width, height)
        self.page.goto(url)
        self.page.wait_for(f"Boolean({INSTANCE})", FRAMES_WAIT_S)

    @property
    def console(self):
        self.page.pump()
        return self.page.console

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def frames(self):
        return self.evaluate(f"(({INSTANCE}) || {{ state: {{ frame: 0 }} }}).state.frame")

    def work(self):
        """(ms of every display so far, displays so far), as the program's worker counted them."""
        return self.evaluate(f"(s => [s.workTotalMs || 0, s.workFrames || 0])(({INSTANCE}).state)")

    def wait_frames(self, count):
        """Waits until the page has run `count` more frames; False if it stopped."""
        target = self.frames() + count
        return bool(self.page.wait_for(f"({INSTANCE}).state.frame >= {target}", FRAMES_WAIT_S, 0.02))

    def context(self):
        """The canvas's WebGL context: its attributes, size, viewport and whether it is lost."""
        return self.evaluate(f"({INSTANCE}).context()")

    def shot(self):
        """What the page shows where the canvas is, as an Image of its size."""
        rect = self.evaluate(
            """(() => { const r = document.getElementById("canvas").getBoundingClientRect();
                        return [r.x, r.y, r.width, r.height]; })()"""
        )
        return self.page.screenshot(*rect)

    def wait_lit(self):
        """Screenshots until lit pixels show (LIT_WAIT_S at most); returns the last Image."""
        deadline = time.monotonic() + LIT_WAIT_S
        while True:
            image = self.shot()
            if image.lit() > 0 or time.monotonic() > deadline:
                return image
            self.page.pump(0.1)

    def resize(self, width, height):
        """Gives the canvas a new size, as a page does through the runtime (its worker owns it)."""
        if self.evaluate("Boolean(window.study)"):
            self.evaluate(f"study.resize(0, {width}, {height})")
        else:
            self.evaluate(f"({INSTANCE}).resize({width}, {height})")

    def lose_context(self):
        self.evaluate(f"({INSTANCE}).loseContext()")
        return bool(self.page.wait_for(f"({INSTANCE}).context().then(c => c.lost)"))

    def restore_context(self):
        self.evaluate(f"({INSTANCE}).restoreContext()")
        return bool(self.page.wait_for(f"({INSTANCE}).context().then(c => !c.lost)"))
