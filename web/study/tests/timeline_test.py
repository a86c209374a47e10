"""Going back in a program's page: the frames the worker reaches from its snapshots, compared byte
for byte (readPixels) with the frames it drew going forward from a fresh start; the snapshots'
memory over a long run; a snapshot put back after the WebGL context was lost and restored.

usage: timeline_test.py <site-dir> <case>...   (the cases in turn, in one browser and one site server)
  case: controls <program>           (the timeline's bar and keys)
        frames <program>...          (every program's three frames)
        memory <program> <frames>
        context <program>
        replayed <program>...        (frames after a trip of frames not shown, against frames drawn one by one)
"""

import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import ROOT, Checks, Tab  # noqa: E402
from session import Session, run_cases  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools"))
from programs import PROGRAMS  # noqa: E402

PICTURES = {row[0]: row[4] for row in PROGRAMS}  # the gallery's frame of each program
BUDGET_BYTES = 64 * 1024 * 1024  # the snapshots' memory a program may hold
GO_WAIT_S = 120  # seconds a trip to a frame may take on a busy machine

# A frame through the page's instance, drawn there and read back: [frame, lit pixels, SHA-256].
PIXELS = """(async frame => {
  const { frame: at, pixels } = await study.runs[0].instance.framePixels(frame);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", pixels));
  let lit = 0;
  for (let i = 0; i < pixels.length; i += 4) if (pixels[i] | pixels[i + 1] | pixels[i + 2]) lit++;
  return [at, lit, Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("")];
})"""


def problems(tab):
    """The console's errors and warnings, but the browser's note that reading pixels back waits for the GPU."""
    return [line for line in tab.problems() if "GPU stall due to ReadPixels" not in line]


def open_page(browser, base, program, frame=1):
    tab = Tab(browser)
    tab.open(f"{base}{program}.html?frame={frame}")
    tab.wait_for("window.study && study.arrival && study.paused", GO_WAIT_S)
    return tab


def pixels(tab, frame):
    return tab.evaluate(f"{PIXELS}({frame})", GO_WAIT_S)


def frames(check, browser, base, programs):
    """Each program's frames halfway to its picture, its picture and 150 past it, drawn going
    forward from a fresh start; then, after running on past them, each again from the
    snapshots, in another order."""
    for program in programs:
        picture = PICTURES[program]
        wanted = [picture // 2, picture, picture + 150]
        tab = open_page(browser, base, program)
        forward = {frame: pixels(tab, frame) for frame in wanted}
        pixels(tab, picture + 400)
        for frame in [wanted[2], wanted[0], wanted[1]]:
            back = pixels(tab, frame)
            check(back == forward[frame] and back[0] == frame,
                  f"{program}: frame {frame} reached going back is the frame drawn going forward"
                  f" ({back[1]} lit pixels, forward {forward[frame][1]})")
        check(any(lit > 0 for _, lit, _ in forward.values()) and len({d for _, _, d in forward.values()}) >= 2,
              f"{program}: the frames show particles, and not all the same picture")
        check(not problems(tab), f"{program}: no errors in the console")
        tab.page.send("Page.close")


def stepped(tab, frames):
    """`frames`, ascending, of a page at frame 1, reached by steps: every frame on the way shown."""
    at, seen = 1, {}
    for frame in frames:
        tab.evaluate(f"(() => {{ for (let i = 0; i < {frame - at - 1}; i++) study.runs[0].instance.step(); }})()")
        seen[frame] = pixels(tab, frame)  # one frame on, drawn and shown
        at = frame
    return seen


def replayed(check, browser, base, programs):
    """Each program's frames drawn by steps, every one shown, against a link's trip to its
    picture, whose frames on the way are replayed (the layer keeps its state and takes no
    vertices): the frames drawn on from there, a frame brought back from the trip's snapshots, and
    the trip's frame itself drawn again from one."""
    for program in programs:
        to = PICTURES[program]
        compared = [(to + 1, "the frame drawn next after the trip"), (to + 2, "and the one after it"),
                    (to // 2, "a frame from the trip's snapshots"),
                    (to, "the trip's frame, replayed again from a snapshot")]
        tab = open_page(browser, base, program)
        drawn = stepped(tab, sorted(frame for frame, _ in compared))
        tab.page.send("Page.close")
        tab = open_page(browser, base, program, to)
        for frame, what in compared:
            got = pixels(tab, frame)
            check(got == drawn[frame] and got[0] == frame,
                  f"{program}: frame {frame}, {what}, is the frame drawn one by one ({got[1]} lit pixels,"
                  f" drawn {drawn[frame][1]})")
        check(any(drawn[frame][1] > 0 for frame, _ in compared), f"{program}: the frames compared show particles")
        check(not problems(tab), f"{program}: no errors in the console")
        tab.page.send("Page.close")


def press(tab, key, code, shift=False):
    for kind in ("keyDown", "keyUp"):
        event = {"type": kind, "key": key, "code": code, "modifiers": 8 if shift else 0}
        if kind == "keyDown" and len(key) == 1:
            event["text"] = key
        tab.page.send("Input.dispatchKeyEvent", event)
    tab.evaluate("study.idle()")


def readout(tab):
    """The frame the page says it shows, the bar's place and end, and whether it is paused."""
    return tab.evaluate("""[Number(document.getElementById("readout-frame").textContent),
                            Number(document.getElementById("study-timeline").value),
                            Number(document.getElementById("study-timeline").max), study.paused]""")


def controls(check, browser, base, program):
    """The keys move the frame shown while running and paused; the bar dragged shows the frames
    it passes, and the frame it is let go at is the frame reached by the keys."""
    tab = Tab(browser)
    tab.open(f"{base}{program}.html")
    check(tab.wait_for("window.study && study.frame > 120"), "runs live")
    tab.evaluate("document.activeElement.blur()")
    press(tab, ",", "Comma")
    frame, bar, end, paused = readout(tab)
    check(paused and bar == frame and end >= frame + 1, f"running, , pauses one frame back: frame {frame}, the bar at {bar} of {end}")
    table = [(",", "Comma", True, -10), (".", "Period", True, 10), (".", "Period", False, 1), (",", "Comma", False, -1)]
    for key, code, shift, moved in table:
        press(tab, key, code, shift)
        now = readout(tab)
        check(now[0] == frame + moved and now[1] == now[0], f"{'Shift+' if shift else ''}{key} moves {moved:+d} frames: {now[0]}")
        frame = now[0]
    press(tab, "Home", "Home")
    check(readout(tab)[:2] == [1, 1], "Home goes to frame 1")

    box = tab.evaluate("(r => [r.x, r.y, r.width, r.height])(document.getElementById('study-timeline').getBoundingClientRect())")
    x, y = box[0] + 8, box[1] + box[3] / 2
    mouse = lambda kind, at: tab.page.send("Input.dispatchMouseEvent", {  # noqa: E731
        "type": kind, "x": at, "y": y, "button": "left", "buttons": 1, "clickCount": 1})
    mouse("mousePressed", x)
    seen = set()
    for i in range(1, 31):
        mouse("mouseMoved", x + i * (box[2] - 16) / 60)
        seen.add(tab.evaluate("study.runs[0].state.frame"))
    mouse("mouseReleased", x + 30 * (box[2] - 16) / 60)
    tab.evaluate("study.idle()")
    dropped, bar, end, _ = readout(tab)
    check(len(seen) >= 10, f"dragged half the bar, the page showed {len(seen)} frames on the way")
    check(abs(bar - end / 2) <= end / 20 and dropped == bar, f"let go halfway, it shows frame {dropped} of {end}")
    shown = tab.shot("#canvas")
    press(tab, ".", "Period", True)
    press(tab, ",", "Comma", True)
    check(readout(tab)[0] == dropped and tab.shot("#canvas").differs(shown) == 0,
          f"frame {dropped} reached by the keys looks as it did when the bar was let go there")
    check(not problems(tab), "no errors in the console")


def memory(check, browser, base, program, count):
    """A long run: the snapshots' memory stays under the budget, frame 2 is still reached exactly,
    and a step back at the end, where the snapshots have thinned out, draws a few frames only."""
    tab = open_page(browser, base, program)
    early = pixels(tab, 2)
    worst = 0
    for frame in range(2000, count, 2000):
        tab.evaluate(f"study.runs[0].instance.moveTo({frame})")
        tab.wait_for(f"study.runs[0].state.frame === {frame} && !study.runs[0].state.seeking", GO_WAIT_S)
        worst = max(worst, tab.evaluate("study.runs[0].state.snapshots.held"))
    forward = pixels(tab, count - 1)
    pixels(tab, count)
    drawn = tab.evaluate("study.runs[0].state.workFrames")
    back = pixels(tab, count - 1)
    drawn = tab.evaluate("study.runs[0].state.workFrames") - drawn
    check(back == forward and drawn <= 40,
          f"frame {count - 1:,} reached by a step back is the frame drawn going forward, {drawn} frames drawn for it")
    worst = max(worst, tab.evaluate("study.runs[0].state.snapshots.held"))
    snapshots = tab.evaluate("study.runs[0].state.snapshots")
    check(tab.evaluate("study.runs[0].state.furthest") == count, f"{program} ran {count:,} frames")
    check(0 < worst <= BUDGET_BYTES,
          f"the snapshots and their spare page copies held at most {worst / 2**20:.1f} MiB ({snapshots['count']} snapshots, one every"
          f" {snapshots['spacing']} frames at the end), within {BUDGET_BYTES / 2**20:.0f} MiB")
    check(pixels(tab, 2) == early, "frame 2 reached again from frame 20,000 is the frame drawn first")


def context(check, browser, base, program):
    """Lost and restored while paused, the context shows the paused frame; a snapshot put back on
    the restored context then draws the frame it drew before."""
    picture = PICTURES[program]
    tab = open_page(browser, base, program)
    before = pixels(tab, picture)
    later = pixels(tab, picture + 1)
    instance = "study.runs[0].instance"
    tab.evaluate(f"{instance}.loseContext()")
    check(tab.wait_for(f"{instance}.context().then(c => c.lost)"), "the context is lost")
    tab.evaluate(f"{instance}.restoreContext()")
    check(tab.wait_for(f"{instance}.context().then(c => !c.lost)"), "and restored")
    check(tab.wait_for(f"study.runs[0].state.frame === {picture + 1} && !study.runs[0].state.seeking"),
          "the page stays at its frame")
    check(tab.shot("#canvas").lit() == later[1], f"the canvas shows the paused frame again ({later[1]} lit pixels)")
    check(pixels(tab, picture) == before, f"frame {picture} from a snapshot on the restored context is the frame drawn before")
    check(pixels(tab, picture + 1) == later, f"and so is frame {picture + 1}")
    check(not problems(tab), "no errors in the console")


MODES = {"controls": 1, "frames": None, "memory": 2, "context": 1, "replayed": None}  # arguments each takes (None: any)


def run_case(session, mode, rest):
    check = Checks(f"timeline {mode}")
    with session.case() as (base, browser):
        if mode == "controls":
            controls(check, browser, base, rest[0])
        elif mode == "frames":
            frames(check, browser, base, rest)
        elif mode == "replayed":
            replayed(check, browser, base, rest)
        elif mode == "memory":
            memory(check, browser, base, rest[0], int(rest[1]))
        else:
            context(check, browser, base, rest[0])
    return check.result()


def main():
    site, words = sys.argv[1], sys.argv[2:]
    cases = []  # (mode, its arguments): each mode's name starts a case
    for word in words:
        if word in MODES:
            cases.append((word, []))
        elif cases:
            cases[-1][1].append(word)
        else:
            raise SystemExit(f"{word}: not one of the cases {' '.join(MODES)}")
    wrong = [mode for mode, rest in cases if MODES[mode] is not None and len(rest) != MODES[mode]]
    if wrong or not cases:
        raise SystemExit(f"usage: {__doc__}")
    with Session(site) as session:
        return run_cases([(f"timeline {mode}", functools.partial(run_case, session, mode, rest))
                          for mode, rest in cases])


if __name__ == "__main__":
    sys.exit(main())
