"""A program's page in the browser, as the tests and the benchmark look at it: its canvas, its
frames, what it shows, and the things done to it (resizes, a lost and restored WebGL context).
"""

import time

# Put into the page before its own scripts: counts the animation frames the page runs and times
# the work of each (the program's display, the layer's upload and draw), in milliseconds.
FRAME_WATCH = """
window.frameWatch = { frames: 0, workMs: [] };
(() => {
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const start = performance.now();
    callback(time);
    frameWatch.workMs.push(performance.now() - start);
    frameWatch.frames++;
  });
})();
"""

LIT_WAIT_S = 8  # seconds a page may take to show lit pixels (a program may start invisible)
FRAMES_WAIT_S = 10  # seconds a page may take to run a few frames on a busy machine


class DemoPage:
    def __init__(self, browser, url, width=800, height=600):
        self.page = browser.new_page(width, height)
        self.page.add_init_script(FRAME_WATCH)
        self.page.goto(url)

    @property
    def console(self):
        self.page.pump()
        return self.page.console

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def frames(self):
        return self.evaluate("frameWatch.frames")

    def wait_frames(self, count):
        """Waits until the page has run `count` more frames; False if it stopped."""
        target = self.frames() + count
        return bool(self.page.wait_for(f"frameWatch.frames >= {target}", FRAMES_WAIT_S, 0.02))

    def context(self):
        """The canvas's WebGL context: its attributes, size, viewport and whether it is lost."""
        return self.evaluate(
            """(() => {
              const canvas = document.getElementById("canvas");
              const gl = canvas.getContext("webgl");
              return gl && {
                attributes: gl.getContextAttributes(),
                size: [canvas.width, canvas.height],
                drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
                viewport: gl.isContextLost() ? null : Array.from(gl.getParameter(gl.VIEWPORT)),
                lost: gl.isContextLost(),
              };
            })()"""
        )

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
        self.evaluate(f'(() => {{ const c = document.getElementById("canvas"); c.width = {width}; c.height = {height}; }})()')

    def lose_context(self):
        self.evaluate('window.loseContext = document.getElementById("canvas").getContext("webgl")'
                      '.getExtension("WEBGL_lose_context"); loseContext.loseContext()')
        return bool(self.page.wait_for('document.getElementById("canvas").getContext("webgl").isContextLost()'))

    def restore_context(self):
        self.evaluate("loseContext.restoreContext()")
        return bool(self.page.wait_for('!document.getElementById("canvas").getContext("webgl").isContextLost()'))
