"""A program's page with its editor open, as the editor's browser tests use it: edit a file, press
Run, wait for the page to say what happened, look at the canvas and the messages.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "web", "study", "tests"))
from checks import Checks, SiteServer, Tab, chromium  # noqa: E402,F401

OPEN_WAIT_S = 30     # seconds the editor may take to open (its bundle, the sources)
BUILD_WAIT_S = 120   # seconds a Run may take to compile and start, the compiler's first fetch included
CTRL = 2             # the DevTools protocol's bit for the Ctrl key in a key event's modifiers
FAILURE_WAIT_S = 10  # seconds a program that hangs, traps or runs out of memory may take to be reported


class EditorTab(Tab):
    """A tab on one program's page, with the editor opened."""

    def __init__(self, browser, base, program, fragment=""):
        super().__init__(browser)
        self.open_program(base, program, fragment)

    def open_program(self, base, program, fragment=""):
        """Loads `program`'s page in this tab and opens its editor."""
        self.program = program
        self.open(f"{base}{program}.html{fragment}")
        self.wait_for("window.study && study.frame > 0", OPEN_WAIT_S)
        # A kept edit or a link's opens the editor by itself; otherwise the reader asks for it.
        self.wait_for("window.sourceEditor || document.getElementById('editor-open') || "
                      "document.querySelector('#editor .cm-editor')", OPEN_WAIT_S)
        if self.evaluate("Boolean(document.getElementById('editor-open'))"):
            self.click("#editor-open")
        if not self.wait_for("window.sourceEditor", OPEN_WAIT_S):
            raise RuntimeError(f"{program}: the editor did not open: {self.text('#editor')}")

    def text(self, selector):
        return self.evaluate(f"document.querySelector({selector!r})?.innerText ?? ''")

    def visible(self, selector):
        """Whether the element takes room on the page and is not hidden by its style."""
        return self.evaluate(
            f"""(() => {{ const e = document.querySelector({selector!r});
                 if (!e) return false;
                 const r = e.getBoundingClientRect(), s = getComputedStyle(e);
                 return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none'; }})()""")

    def source(self, path):
        return self.evaluate(f"sourceEditor.text({path!r})")

    def replace(self, path, old, new):
        """Selects the first `old` in file `path` and types `new` over it."""
        text = self.source(path)
        if old not in text:
            raise RuntimeError(f"{path} has no {old!r}")
        at = text.index(old)
        self.evaluate(f"sourceEditor.show({path!r}); sourceEditor.view.dispatch({{ selection: {{ anchor: {at},"
                      f" head: {at + len(old)} }} }}); sourceEditor.view.focus()")
        self.page.send("Input.insertText", {"text": new})

    def run(self, keys=False):
        """Presses Run (or Ctrl+Enter in the editor) and waits for the build to end; the status
        line it leaves."""
        runs = self.evaluate("sourceEditor.runs")
        if keys:
            self.evaluate("sourceEditor.view.focus()")
            for kind in ("keyDown", "keyUp"):
                self.page.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                          "windowsVirtualKeyCode": 13, "modifiers": CTRL})
        else:
            self.click("#editor-run")
        self.wait_for(f"sourceEditor.runs > {runs} && !sourceEditor.compiling", BUILD_WAIT_S)
        return self.text("#editor-status")

    def running_frames(self, frames=10):
        """Whether the canvas goes on drawing: `frames` more frames within a few seconds."""
        start = self.evaluate("study.frame")
        return self.wait_for(f"study.frame >= {start + frames}", FAILURE_WAIT_S)

    def picture_at(self, frame):
        """The canvas at `frame` of the running program, replayed from its start on the link's step."""
        self.evaluate(f"study.goTo({frame})")
        self.wait_for(f"!study.busy && study.frame === {frame}", 60)
        return self.shot("#canvas")
