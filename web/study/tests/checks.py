"""What the study pages' browser tests share: a list of named checks and small page expressions."""

import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


class Checks:
    """Prints every check as it goes; the test fails when any did."""

    def __init__(self, subject):
        self.subject = subject
        self.failures = []

    def __call__(self, ok, what):
        print(("ok     " if ok else "FAILED ") + f"{self.subject}: {what}", flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def result(self):
        return 1 if self.failures else 0


def lit_pixels(selector):
    """A page function that steps every run one frame and counts the non-black pixels of the
    canvas in the same task, while its drawing buffer still holds the frame."""
    return (f"() => {{ study.step(); const c = document.querySelector({selector!r});"
            " const gl = c.getContext('webgl'); const px = new Uint8Array(c.width * c.height * 4);"
            " gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, px); let lit = 0;"
            " for (let i = 0; i < px.length; i += 4) if (px[i] | px[i + 1] | px[i + 2]) ++lit; return lit; }")
