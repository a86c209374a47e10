"""Dragging a number in the editor: the canvas shows the reader's frame as the program with the new
value draws it, the same frame, byte for byte, that a Run of the changed text shows there (and the
compare, the dragged program beside it); the text after the drag is the one a reader would have
typed; a number the compiler needs while compiling (the pool's size) is not offered, its text is
not changed, and the page says why in a reader's words.

usage: tweak_test.py <site-dir> <case>...   (the cases in one browser and one site server)
  case: same-frame-<program> | not-offered
"""

import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_page import BUILD_WAIT_S, Checks, EditorTab  # noqa: E402
from session import Session, run_cases  # noqa: E402

ALT = 1      # the DevTools protocol's bit for the Alt key in an input event's modifiers
FRAME = 600  # the reader's frame

# Per program: the file, the line's text that holds the number, the number, how far it is dragged
# (mouse pixels to the right, each few pixels one step of its last digit), and by what: Alt held
# on the number, or the handle shown over it on hover.
DRAGS = {
    "particles01": ("effects/ballistic/tumbling_fountain.h", "constexpr double kTumblingLaunchSpeed = 15.0;", "15.0",
                    120, "alt"),
    "particles13": ("effects/streak/streak_fountain.h", "constexpr double kHeightDecay = 0.001;", "0.001", 24, "handle"),
    "particles19": ("effects/quad-jet/quad_jet.h", "constexpr double kSizeNumerator = 0.1;", "0.1", 30, "alt"),
}
# What a hash of the canvas's pixels is taken with, in the page: readPixels of the frame.
PIXELS_HASH = ("(async () => { const f = await study.runs[0].instance.framePixels(study.frame);"
               " let h = 2166136261; for (const b of f.pixels) h = Math.imul(h ^ b, 16777619) >>> 0;"
               " return `${f.frame}:${f.width}x${f.height}:${h}`; })()")


def number_at(tab, path, line_text, number):
    """The offset of `number` on the line of `path` holding `line_text`."""
    text = tab.source(path)
    if line_text not in text:
        raise RuntimeError(f"{path} has no line {line_text!r}")
    return text.index(line_text) + line_text.index(number)


def mouse(tab, kind, x, y, modifiers=ALT, buttons=1):
    tab.page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                               "buttons": buttons, "clickCount": 1, "modifiers": modifiers})


def alt_drag(tab, path, at, dx, steps=5, by="alt"):
    """Drags the number at offset `at` of `path` `dx` pixels across, with Alt held on it (or by its
    handle, shown on hover), then lets go, waiting for each change's frame on the canvas."""
    tab.evaluate(f"sourceEditor.show({path!r})")
    tab.evaluate(f"sourceEditor.view.dispatch({{ selection: {{ anchor: {at} }}, scrollIntoView: true }})")
    tab.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
    x, y = tab.evaluate(f"(() => {{ const c = sourceEditor.view.coordsAtPos({at} + 1);"
                        " return [c.left, (c.top + c.bottom) / 2]; })()")
    modifiers = ALT
    if by == "handle":
        mouse(tab, "mouseMoved", x, y, modifiers=0, buttons=0)
        if not tab.wait_for("document.querySelector('.editor-tweak-handle')", 10):
            raise RuntimeError("no handle over the number")
        x, y = tab.evaluate("(() => { const r = document.querySelector('.editor-tweak-handle').getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        modifiers = 0
    mouse(tab, "mousePressed", x, y, modifiers=modifiers)
    for i in range(1, steps + 1):
        mouse(tab, "mouseMoved", x + dx * i / steps, y, modifiers=modifiers)
        tab.wait_for("!sourceEditor.tweaker.building && !sourceEditor.tweaker.sending"
                     " && sourceEditor.tweaker.waitingSince === null", BUILD_WAIT_S)
    mouse(tab, "mouseReleased", x + dx, y, modifiers=modifiers, buttons=0)


def frame_shown(tab):
    """The page paused at FRAME, its canvas presented."""
    return tab.wait_for(f"!study.busy && study.paused && study.runs.every(r => r.state.frame === {FRAME}"
                        " && !r.state.seeking && r.state.presented === r.state.frame)", 120)


def same_frame(session, program):
    path, line_text, number, dx, by = DRAGS[program]
    check = Checks(f"{program}: a dragged number shows the frame its text runs to")
    with session.case() as (base, browser):
        tab = EditorTab(browser, base, program)
        tab.evaluate(f"study.moveTo({FRAME})")
        check(frame_shown(tab), f"the page is paused at frame {FRAME}")
        before = tab.shot("#canvas")
        shipped_text = tab.source(path)
        at = number_at(tab, path, line_text, number)
        alt_drag(tab, path, at, dx, by=by)
        dragged_text = tab.source(path)
        typed = tab.evaluate(f"/^[\\d.]+f?/.exec(sourceEditor.text({path!r}).slice({at}))[0]")
        check(typed != number and dragged_text == shipped_text[:at] + typed + shipped_text[at + len(number):],
              f"the text after the drag is the shipped text with {number} typed over as {typed}")
        check(frame_shown(tab) and tab.evaluate("sourceEditor.tweaker.timings.length") > 0,
              f"each change came to frame {FRAME} on the canvas"
              f" ({tab.evaluate('sourceEditor.tweaker.timings.map(t => Math.round(t.ms))')} ms)")
        dragged = tab.shot("#canvas")
        dragged_pixels = tab.evaluate(PIXELS_HASH)
        check(tab.evaluate("(async () => study.linkFragment !== '' && study.linkFragment ==="
                           " await sourceEditor.fragmentOr(sourceEditor.edited(), ''))()"),
              "Link to this frame carries the dragged text")
        check(dragged.differs(before) > 0, f"the canvas changed with the number ({dragged.differs(before)} pixels)")

        status = tab.run()
        check(frame_shown(tab), f"after Run the page is at frame {FRAME} again: {status!r}")
        ran = tab.shot("#canvas")
        check(ran.differs(dragged) == 0, f"Run of the text shows the dragged frame ({ran.differs(dragged)} pixels differ)")
        ran_pixels = tab.evaluate(PIXELS_HASH)
        check(ran_pixels == dragged_pixels, f"byte for byte by readPixels ({dragged_pixels} and {ran_pixels})")

        # The last program that ran is the dragged one, with the values it was dragged to.
        tab.click("#editor-compare-button")
        check(tab.wait_for(f"study.runs.length === 2 && !study.busy && study.runs.every(r => r.state.frame === {FRAME}"
                           " && r.state.presented === r.state.frame)", 60)
              and tab.shot("#canvas-previous").differs(dragged) == 0,
              "beside it, the last program that ran shows the same frame")
        check(not [line for line in tab.problems() if "GPU stall" not in line], "no errors in the console")
    return check.result()


# Watches the texts `path` has in the editor from now on (sampled every few ms and on every change
# of the editor's view), so a change that is made and taken back during a build is seen.
WATCH_TEXTS = ("(() => {{ const seen = window.textsSeen = new Set([sourceEditor.text({path!r})]);"
               " clearInterval(window.textsWatch);"
               " window.textsWatch = setInterval(() => seen.add(sourceEditor.text({path!r})), 4);"
               " new MutationObserver(() => seen.add(sourceEditor.text({path!r})))"
               ".observe(document.querySelector('#editor .cm-content'), {{ subtree: true, characterData: true, childList: true }}); }})()")
JARGON = ("variable length array", "constant expression", "particlesTweakTable", "constexpr variable")


def alt_key(tab, key):
    code = {"ArrowUp": 38, "ArrowDown": 40}[key]
    for kind in ("keyDown", "keyUp"):
        tab.page.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": key,
                                                 "windowsVirtualKeyCode": code, "modifiers": ALT})


def not_offered(session):
    """The pool's size sizes an array: it is not offered, the page says why in a reader's words
    before anything changes, its text never changes and it is marked so; Alt+Up on it, or next to
    it, changes nothing. A constant the compiler alone finds fixed (one the pool's size is made
    from) is refused the same way: its text is left as it was all through the build."""
    program, path = "particles01", "programs/particles01.cpp"
    check = Checks("a number the compiler needs is not offered for dragging")
    with session.case() as (base, browser):
        tab = EditorTab(browser, base, program)
        shipped_text = tab.source(path)
        line = "constexpr int kParticleCount = 1000;"
        at = number_at(tab, path, line, "1000")
        tab.evaluate(WATCH_TEXTS.format(path=path))
        alt_drag(tab, path, at, 30)
        status = tab.text("#editor-status")
        check(tab.evaluate("window.textsSeen.size") == 1 and tab.source(path) == shipped_text,
              "all through the drag the text is as shipped")
        check("not for dragging" in status and "the size of the array particles" in status
              and "fixed when the program is compiled" in status and not any(j in status for j in JARGON),
              f"the page says why, in a reader's words: {status!r}")
        check(tab.evaluate("sourceEditor.tweaker.builds.length === 0 && !sourceEditor.compiling"),
              "it was known before any build")
        check(tab.visible("#editor-status"), "the word is on screen")
        title = tab.evaluate("[...document.querySelectorAll('.editor-fixed-number')]"
                             ".find(e => e.textContent === '1000')?.title ?? ''")
        check("array" in title and not tab.evaluate("[...document.querySelectorAll('.editor-tweakable')]"
                                                     ".some(e => e.textContent === '1000')"),
              f"the number is marked as not offered: {title!r}")
        tab.evaluate("sourceEditor.say('')")
        tab.evaluate(f"sourceEditor.view.dispatch({{ selection: {{ anchor: {at + 2} }} }}); sourceEditor.view.focus()")
        alt_key(tab, "ArrowUp")
        check(tab.source(path) == shipped_text and "not for dragging" in tab.text("#editor-status")
              and not tab.evaluate("sourceEditor.compiling"),
              "Alt+Up on it changes nothing and says why at once, with no build")

        # One character off the number (after its ";"), Alt+Up neither moves the line nor a number.
        tab.evaluate("sourceEditor.say('')")
        tab.evaluate(f"sourceEditor.view.dispatch({{ selection: {{ anchor: {at + len('1000') + 1} }} }});"
                     " sourceEditor.view.focus()")
        alt_key(tab, "ArrowUp")
        status = tab.text("#editor-status")
        check(tab.source(path) == shipped_text and "put the cursor in 1000" in status and tab.visible("#editor-status"),
              f"Alt+Up next to the number changes nothing and says where to put the cursor: {status!r}")

        # The constant the pool's size is made from: only the compiler finds it fixed.
        tab.replace(path, line, "constexpr int kPoolHalf = 500;\nconstexpr int kParticleCount = kPoolHalf * 2;")
        edited = tab.source(path)
        at = number_at(tab, path, "constexpr int kPoolHalf = 500;", "500")
        tab.evaluate(WATCH_TEXTS.format(path=path))
        alt_drag(tab, path, at, 30)
        status = tab.text("#editor-status")
        check(tab.evaluate("window.textsSeen.size") == 1 and tab.source(path) == edited,
              "all through the build that refused it the text stays as typed")
        check("not for dragging" in status and "kPoolHalf" in status and "fixed when the program is compiled" in status
              and not any(j in status for j in JARGON),
              f"the page says why, in a reader's words: {status!r}")
        check(tab.evaluate("[...document.querySelectorAll('.editor-fixed-number')].some(e => e.textContent === '500')"),
              "the number is marked as not offered")

        # An edit that does not build is no fault of the number dragged: it stays on offer.
        effect = "effects/ballistic/tumbling_fountain.h"
        tab.replace(effect, "p.brightness = static_cast<float>", "p.brightness = static_cast<float>>")
        edited = tab.source(effect)
        at = number_at(tab, effect, "constexpr double kTumblingFade = 0.05;", "0.05")
        tab.evaluate(WATCH_TEXTS.format(path=effect))
        alt_drag(tab, effect, at, 30)
        status = tab.text("#editor-status")
        check(tab.evaluate("window.textsSeen.size") == 1 and tab.source(effect) == edited
              and "do not build as they stand" in status,
              f"dragging a number of an edit that does not build leaves it and says so: {status!r}")
        check(tab.evaluate("[...document.querySelectorAll('.editor-tweakable')].some(e => e.textContent === '0.05')"),
              "the number is still on offer")
    return check.result()


def run_case(session, case):
    if case.startswith("same-frame-"):
        return same_frame(session, case[len("same-frame-"):])
    return not_offered(session)


def main():
    site, cases = sys.argv[1], sys.argv[2:]
    unknown = [case for case in cases if case != "not-offered" and case[len("same-frame-"):] not in DRAGS]
    if unknown or not cases:
        raise SystemExit(f"no case {' '.join(unknown)}")
    with Session(site) as session:
        return run_cases([(f"tweak {case}", functools.partial(run_case, session, case)) for case in cases])


if __name__ == "__main__":
    sys.exit(main())
