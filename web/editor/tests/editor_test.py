"""The editor on a program's page in headless Chromium, one behaviour a case:

  pool            particles01's pool from 1000 to 10 compiles, runs in place and draws fewer lit
                  pixels at the same frame; the study controls work on it; an effect header's edit
                  runs too
  syntax-error    a syntax error shows its message under its line, in view, and the old program runs on
  failures        a step that loops forever (and a main that does), one that writes past the whole
                  memory, through a null pointer or just past its pool, one that reads through a
                  null pointer, one that calls abort, one that allocates without end (in a frame, in main, by
                  malloc) and one that hands a WebGL import a count past its memory each leave a
                  responsive page with a message saying what happened and in which function (and
                  which GL call); one click brings back the last program that ran
  output          what an edited program prints shows beside the canvas, each frame's lines under
                  its name, stderr marked, cleared on Run; a step back and the timeline show the
                  lines as they stood at the frame shown, in a box of bounded height that follows
                  the newest line unless scrolled up; a Run that replays to the reader's frame
                  shows every line of its frames; one that prints for every particle is held to
                  the panel's bounds with a note of the lines not shown, and of those no longer
                  kept when the timeline goes back to its start
  flood           a program printing 20,000 lines a frame and one printing in an endless loop:
                  the page answers and its buttons work, the browser's memory stays in bounds, the
                  output box stays of bounded height, the endless loop is reported; a Run of the
                  first that replays to the reader's frame is held to the same bounds
  back            "Back" after an edit that fails at frame 3, with no edit that ran before it, and
                  after one that fails at frame 240, having run long enough to count as one that
                  ran: the shipped program runs (not the failing edit again), the edit stays in the
                  editor
  cancel          a compile that would take minutes (a static array of 2 GB) is ended by the time
                  bound, by Cancel and by Reset, each with Run working again after it (while it compiles,
                  another file's tab holds Run and offers Cancel too)
  shipped-bytes   the unedited sources compiled and linked in the page give the shipped .wasm, byte for byte
  kept            an edit is kept across a reload until Reset, and a reload runs it (or, when it
                  does not link, marks the canvas as the shipped program's)
  link            a link carrying an edit (and the link to a frame of an edited program) opens with
                  the edit shown and a note, and runs nothing of it before Run; after Run it shows
                  the sender's frame; the sender's own link runs at once; a reader's own edit is
                  set aside by a link's Run, not lost to a second link's, and brought back by a click
  messages        what the page says on screen of an edit too large to share (before any link is
                  made) and of links too large to open, damaged, or for another program (named only
                  when it is one of ours); a bomb link (1 GiB of zeros) refused while it inflates,
                  the browser holding about what a link just past the limit makes it hold
  missing-call    a GLUT call the page lacks fails the link with a message naming it and native GLUT
  facts           the line under the canvas follows the edit's pool and primitive; after a trap the
                  readout says the program stopped; Reset gives the shipped facts back
  keys            the editor's text box has a name, the file tabs are one Tab stop with the arrow keys
                  within, Tab indents and Escape then Tab moves on, completion offers the program's
                  names and the GL calls the layer takes
  patch           the downloaded patch applies with git apply in a clone, and the native build
                  draws the page's frame (two rasterisers: the rule of web/tests/same_frames_test.py)

usage: editor_test.py <site-dir> <case>...
  (the cases in one browser and one site server; the bounds-checked ones, failures and facts,
  in a browser of their own)
"""

import base64
import functools
import glob
import json
import os
import re
import sys
import tempfile
import shutil
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_page import BUILD_WAIT_S, FAILURE_WAIT_S, ROOT, Checks, EditorTab, chromium  # noqa: E402
import native_patch  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "web", "tests"))
import same_frames_test  # noqa: E402  (the two-rasteriser rule the page's frames are held to)
from session import Session, run_cases  # noqa: E402

PAGE = "programs/particles01.cpp"                   # the page of choices the tests edit
HEADER = "effects/ballistic/tumbling_fountain.h"    # its effect's header
FRAME_HEADER = "frame/frame.h"                      # shown read-only
POOL = ("kParticleCount = 1000;", "kParticleCount = 10;")
READERS_POOL = "kParticleCount = 50;"                # another reader's own edit
SECOND_POOL = "kParticleCount = 20;"                 # the edit of a second link that reader runs
STEP = "void stepParticle(ballistic::Particle& p) {"  # the start of particles01's step, where most faults go
MAIN = "int main(int argc, char** argv) {"               # the start of its main
FRAME = 101                     # the frame compared: the gallery's for particles01
STEPS_WITHOUT_FRAMES = 10       # frames the page must draw to count as running
DOWNLOAD_WAIT_S = 10            # seconds the browser may take to save a download


def fails_at(frame):
    """What particles01's step does to abort at `frame`: its first particle's call counts the frames."""
    return f"static int frames = 0; if (&p == &particles[0] && ++frames == {frame}) std::abort();"


# What each broken program does, where, and what the page's message must say of it.
# A trap names the function of the program it happened in (its step is inlined into the walk)
# and the line, written AT here: the line of the edit. Running out of memory reads the same
# wherever it happens, with the limit named.
IN_STEP = r"in void walkPool<particles, &stepParticle\(ballistic::Particle&\)>\(\) \(programs/particles01\.cpp, line AT\)"
IN_MAIN = r"in main \(programs/particles01\.cpp, line AT\)"
OUT_OF_MEMORY = r"ran out of memory {} {}.*: it asked for more than the 64 MiB a program may have here"
FAILURES = [
    ("endless loop", STEP, "volatile bool spin = true; while (spin) {}", r"stopped answering.*endless loop"),
    ("endless loop before the main loop", MAIN, "volatile bool spin = true; while (spin) {}",
     r"did not get through main.*endless loop"),
    ("write past the whole memory", STEP,
     "volatile int far = 100000000; ballistic::Particle* pool = particles; pool[far].brightness = 1;",
     rf"while drawing frame 1 {IN_STEP}.*memory access out of bounds.*index out of range"),
    # A null pointer or an index past a fixed-size array stops at once, its kind named.
    ("a write through a null pointer", STEP, "ballistic::Particle* volatile q = nullptr; q->brightness = 1;",
     rf"while drawing frame 1 {IN_STEP}, called from display\(\): a write through a null pointer\."),
    ("a read through a null pointer", STEP, "ballistic::Particle* volatile q = nullptr; p.brightness = q->brightness;",
     rf"while drawing frame 1 {IN_STEP}, called from display\(\): a read through a null pointer\."),
    ("a write just past the pool", STEP, "volatile int end = kParticleCount; particles[end].brightness = 1;",
     rf"while drawing frame 1 {IN_STEP}, called from display\(\): index 10 past the end of `particles`, 10 records\."),
    ("abort", STEP, "std::abort();", rf"while drawing frame 1 {IN_STEP}.*called abort"),
    ("abort at frame 3", STEP, fails_at(3), r"while drawing frame 3.*called abort"),
    ("allocation without end", STEP, "for (;;) { volatile char* hog = new char[1 << 20]; hog[0] = 1; }",
     OUT_OF_MEMORY.format("while drawing frame 1", IN_STEP)),
    ("allocation without end in main", MAIN, "for (;;) { volatile char* hog = new char[1 << 20]; hog[0] = 1; }",
     OUT_OF_MEMORY.format("before it drew its first frame", IN_MAIN)),
    ("malloc until it fails, then abort", STEP,
     "for (;;) { volatile char* hog = static_cast<char*>(std::malloc(1 << 20)); if (!hog) std::abort(); hog[0] = 1; }",
     OUT_OF_MEMORY.format("while drawing frame 1", IN_STEP)),
    ("a WebGL import given a count past the memory", STEP,
     '__attribute__((import_module("webgl"), import_name("uniformMatrix4fv"))) '
     "void rawUniform(int, int, unsigned char, const float*); static float m[16]; rawUniform(0, 100000000, 0, m);",
     rf"while drawing frame 1 {IN_STEP}.*: glUniformMatrix4fv was given a pointer or a count that reaches outside "
     r"the program's memory\."),
]
KEPT_LINES = 2000         # lines the output panel keeps (web/study/output_panel.mjs)
FLOOD_S = 8              # seconds each flooding program runs
FLOOD_MEMORY_KB = 500_000  # what the browser may grow by meanwhile (it grew by gigabytes once)
# What each flooding program adds to particles01's step, and what the page must say of it (None: it runs on).
FLOODS = [
    ("20,000 lines a frame", 'for (int i = 0; i < 20; ++i) std::printf("flood line %d\\n", i);', None),
    ("an endless loop that prints", 'for (;;) std::printf("spinning\\n");', r"stopped answering.*endless loop"),
]
# This machine's headless Chromium runs without its sandbox (as root), and there its WebAssembly
# trap handler misses an access outside a module's memory: the renderer dies of SIGSEGV. Explicit
# bounds checks give the trap a reader's browser gives.
BOUNDS_CHECKED = ["--js-flags=--wasm-enforce-bounds-checks"]


def light(image):
    """The sum of every channel of every pixel: more where points are brighter."""
    return sum(channel for row in image.rows for pixel in row for channel in pixel)


def pool_case(check, tab):
    shipped = tab.picture_at(FRAME)
    tab.replace(PAGE, *POOL)
    status = tab.run()
    check("Running your edit" in status, f"the edit runs: {status!r}")
    edited = tab.picture_at(FRAME)
    check(0 < edited.lit() < shipped.lit(), f"frame {FRAME}: {edited.lit()} lit pixels with 10 particles, "
          f"{shipped.lit()} with 1000")
    again = tab.picture_at(FRAME)
    check(again.differs(edited) == 0, "the edited program replays to the same frame")
    tab.evaluate("study.step()")
    check(tab.evaluate("study.frame") == FRAME + 1, "a step draws one more frame of the edited program")
    check(tab.running_frames(STEPS_WITHOUT_FRAMES) or tab.evaluate("study.paused"), "the controls hold it")

    tab.replace(HEADER, "kTumblingFade = 0.05;", "kTumblingFade = 0.01;")
    status = tab.run(keys=True)
    check("Running your edit" in status, f"an effect header's edit runs by Ctrl+Enter: {status!r}")
    slower_fade = tab.picture_at(FRAME)
    check(light(slower_fade) > light(edited), f"a slower fade draws the points brighter ({light(slower_fade)} "
          f"against {light(edited)}, the sum of every pixel's channels)")


def syntax_error_case(check, tab):
    line = tab.source(PAGE).split("\n").index(next(l for l in tab.source(PAGE).split("\n") if POOL[0] in l)) + 1
    tab.replace(PAGE, POOL[0], POOL[0][:-1])
    status = tab.run()
    check("did not compile" in status and "goes on" in status, f"the status says so: {status!r}")
    check(tab.visible(".editor-message.editor-error"), "the error shows")
    message = tab.text(".editor-message.editor-error")
    check(f"line {line}:" in message and "expected ';'" in message, f"it names line {line}: {message!r}")
    # Under its line: the line the widget follows in the editor is the line named.
    above = tab.evaluate("document.querySelector('.editor-message').previousElementSibling?.innerText")
    check(POOL[0][:-1] in (above or ""), f"under the line it names: {above!r}")
    in_view = tab.evaluate("""(() => { const m = document.querySelector('.editor-message').getBoundingClientRect();
        const s = document.querySelector('#editor-view .cm-scroller').getBoundingClientRect();
        return m.top >= s.top && m.bottom <= s.bottom && m.top >= 0 && m.bottom <= innerHeight; })()""")
    check(in_view, "the message is in view")
    check(tab.running_frames(STEPS_WITHOUT_FRAMES), "the old program runs on")

    # The frame is shown, not for changing: typing into it changes nothing.
    frame = tab.source(FRAME_HEADER)
    tab.replace(FRAME_HEADER, frame[:10], "typed")
    check(tab.source(FRAME_HEADER) == frame, f"typing into {FRAME_HEADER} leaves it as it is")


def failures_case(check, tab):
    tab.replace(PAGE, *POOL)
    check("Running your edit" in tab.run(), "a good edit runs first")
    good = tab.picture_at(FRAME)
    for name, where, body, said in FAILURES:
        text = tab.source(PAGE)
        broken = text.replace(where, where + " " + body, 1)
        broken = broken.replace('#include "frame/frame.h"', '#include "frame/frame.h"\n#include <cstdlib>')
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(broken)})")
        tab.click("#editor-run")
        shown = tab.wait_for("sourceEditor.runs && !sourceEditor.compiling && "
                             "!document.getElementById('editor-failure').hidden", FAILURE_WAIT_S + 60)
        message = tab.text("#editor-failure")
        at = next(i for i, line in enumerate(broken.split("\n"), 1) if where in line)
        said = said.replace("AT", str(at))
        check(shown and tab.visible("#editor-failure") and re.search(said, message),
              f"{name}: a message says what happened: {message!r}")
        check(tab.evaluate("1 + 1") == 2 and tab.visible("#editor-restore"), f"{name}: the page answers")
        tab.click("#editor-restore")
        check(tab.wait_for("study.frame > 3", FAILURE_WAIT_S) and tab.running_frames(STEPS_WITHOUT_FRAMES),
              f"{name}: one click runs the last program that ran")
        check(tab.picture_at(FRAME).differs(good) == 0, f"{name}: it is the last good edit")
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text)})")


def missing_call_case(check, tab):
    """A GLUT call the page lacks fails the link with a message naming it, and where it is to be had."""
    text = tab.source(PAGE)
    broken = text.replace(STEP, STEP + " glutSolidSphere(1.0, 8, 8);", 1).replace(
        '#include "frame/frame.h"', '#include "frame/frame.h"\n#include <GL/glut.h>')
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(broken)})")
    status = tab.run()
    check("did not link" in status and "glutSolidSphere" in status and "goes on" in status,
          f"the status names the call: {status!r}")
    output = tab.text("#editor-output")
    check(tab.visible("#editor-output") and "glutSolidSphere is not in this page's GLUT" in output
          and "Native GLUT (freeglut) has it" in output, f"the message says native GLUT has it: {output[:200]!r}")
    check(tab.running_frames(STEPS_WITHOUT_FRAMES), "the old program runs on")


def facts_case(check, tab):
    """The line under the canvas says the running program's pool and primitive, and the readout
    says when it stopped."""
    def facts():
        return tab.text("#facts").split(" · source")[0]

    check(facts() == "1,000 particles · points", f"the shipped facts: {facts()!r}")
    tab.replace(PAGE, *POOL)
    tab.replace(PAGE, "TumblingLook::Points", "TumblingLook::TexturedSquares")
    check("Running your edit" in tab.run(), "the edit runs")
    check(facts() == "10 particles · quads", f"the facts follow the edit: {facts()!r}")
    tab.replace(PAGE, STEP, STEP + " volatile int far = 100000000; particles[far].brightness = 1;")
    tab.click("#editor-run")
    tab.wait_for("sourceEditor.runs && !sourceEditor.compiling && !document.getElementById('editor-failure').hidden",
                 FAILURE_WAIT_S + 60)
    readout = tab.text("#readout-state")
    check(readout == "stopped", f"after a trap the readout says the program stopped: {readout!r}")
    check(facts() == "10 particles · quads", f"the facts are still the last program's: {facts()!r}")
    tab.click("#editor-reset")
    tab.wait_for("study.frame > 3", FAILURE_WAIT_S)
    check(facts() == "1,000 particles · points", f"Reset gives the shipped facts back: {facts()!r}")
    check(tab.wait_for("document.getElementById('readout-state').textContent === 'running'", FAILURE_WAIT_S),
          f"and a running readout: {tab.text('#readout-state')!r}")


def press(tab, key, code, key_code):
    """A key pressed and released where the focus is, with the key code a page's handlers read."""
    for kind in ("keyDown", "keyUp"):
        tab.page.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": key_code})


def keys_case(check, tab):
    """The editor by keyboard: a named text box, the file tabs one Tab stop with arrow keys within,
    Tab indenting, Escape then Tab leaving, completion of the program's names and the layer's calls."""
    label = tab.evaluate("document.querySelector('#editor-view .cm-content').getAttribute('aria-label')")
    check(label and PAGE in label, f"the editor's text box has a name: {label!r}")
    stops = tab.evaluate("[...document.querySelectorAll('.editor-tab')].filter(t => t.tabIndex >= 0).length")
    check(stops == 1, f"the file tabs are one Tab stop: {stops}")
    tab.evaluate("document.querySelector('.editor-tab[aria-selected=true]').focus()")
    press(tab, "ArrowRight", "ArrowRight", 39)
    shown = tab.evaluate("[document.activeElement.dataset.file, sourceEditor.current]")
    check(shown[0] == shown[1] and shown[0] != PAGE, f"ArrowRight shows and focuses the next file: {shown}")

    tab.evaluate(f"sourceEditor.show({PAGE!r}); sourceEditor.view.dispatch({{ selection: {{ anchor: 0 }} }});"
                 " sourceEditor.view.focus()")
    before = tab.source(PAGE)
    press(tab, "Tab", "Tab", 9)
    after = tab.source(PAGE)
    check(after != before and after.strip() == before.strip(), "Tab indents the line")
    check(tab.evaluate("document.activeElement.closest('#editor-view') !== null"), "and keeps the focus")
    press(tab, "Escape", "Escape", 27)
    press(tab, "Tab", "Tab", 9)
    check(tab.source(PAGE) == after, "Escape, then Tab, types nothing")
    check(tab.evaluate("document.activeElement.closest('#editor-view') === null"), "and moves the focus on")

    line = tab.source(PAGE).split("\n").index(next(l for l in tab.source(PAGE).split("\n") if STEP in l))
    for typed, offered in (("glBeg", "glBegin"), ("kPart", "kParticleCount"), ("stepTum", "stepTumbling")):
        at = sum(len(l) + 1 for l in tab.source(PAGE).split("\n")[:line + 1]) - 1  # the step's line end
        tab.evaluate(f"sourceEditor.view.dispatch({{ selection: {{ anchor: {at} }} }}); sourceEditor.view.focus()")
        tab.page.send("Input.insertText", {"text": " " + typed})
        tab.wait_for("document.querySelector('.cm-tooltip-autocomplete')", 5)
        options = tab.evaluate("[...document.querySelectorAll('.cm-tooltip-autocomplete li')].map(li => li.textContent)")
        check(any(o.startswith(offered) for o in options), f"typing {typed} offers {offered}: {options[:5]}")
        press(tab, "Escape", "Escape", 27)
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(before)})")

def with_cstdio(text):
    return text.replace('#include "frame/frame.h"', '#include "frame/frame.h"\n#include <cstdio>', 1)


def run_text(tab, text):
    """Puts `text` in the page of choices and presses Run; the status line it leaves."""
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text)})")
    return tab.run()


def panel(tab):
    return tab.evaluate("document.getElementById('output-lines').innerText")


def program_lines(tab):
    """The panel's lines the program wrote, without the lines naming their frames."""
    return tab.evaluate("[...document.getElementById('output-lines').childNodes]"
                        ".filter(n => !n.classList?.contains('output-frame')).map(n => n.textContent).join('')").splitlines()


def frame_heading(frame):
    return "before frame 1" if frame == 0 else f"frame {frame:,}"


def up_to(text, frame):
    """The panel's text `text` as it stood at `frame`: cut before the next frame's name."""
    lines = text.splitlines()
    later = [i for i, line in enumerate(lines) if line.startswith("frame ") and int(line[6:].replace(",", "")) > frame]
    return lines[:later[0]] if later else lines


def box(tab):
    """The output box as a reader sees it: its height, the window's, and whether it shows its end."""
    return tab.evaluate("""(() => { const b = document.getElementById('output-lines'), r = b.getBoundingClientRect();
        return { height: r.height, window: innerHeight, more: b.scrollHeight > b.clientHeight + 4,
                 atEnd: b.scrollHeight - b.scrollTop - b.clientHeight < 4, top: b.scrollTop }; })()""")


BOX_SHARE = 0.5  # the output box takes at most this share of the window's height


def at_frame(tab, frame):
    """The page paused at `frame` through the timeline, its output panel drawn."""
    tab.evaluate(f"study.moveTo({frame})")
    reached = tab.wait_for(f"!study.busy && study.paused && study.frame === {frame} && "
                           "!study.runs[0].state.seeking", 60)
    tab.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    return reached


def output_case(check, tab):
    text = with_cstdio(tab.source(PAGE))
    check(not tab.visible("#output"), "no output panel while the program prints nothing")
    said = 'std::printf("hello from main %d\\n", 42); std::fprintf(stderr, "a word on stderr\\n");'
    check("Running your edit" in run_text(tab, text.replace(MAIN, MAIN + " " + said, 1)), "a program that prints runs")
    shown = tab.wait_for("document.getElementById('output-lines').innerText.includes('a word on stderr')", 10)
    lines = panel(tab).splitlines()
    check(shown and tab.visible("#output") and lines[:3] == ["before frame 1", "hello from main 42", "a word on stderr"],
          f"its stdout and stderr show in the panel, line by line, under the frame they came in: {lines[:4]}")
    stderr = tab.evaluate("[...document.querySelectorAll('#output-lines .output-stderr')].map(e => e.innerText.trim())")
    check(stderr == ["a word on stderr"], f"the line on stderr is marked as such: {stderr}")

    again = 'std::printf("the second run\\n");'
    run_text(tab, text.replace(MAIN, MAIN + " " + again, 1))
    tab.wait_for("document.getElementById('output-lines').innerText.includes('the second run')", 10)
    check(panel(tab).splitlines() == ["before frame 1", "the second run"], f"Run clears the panel: {panel(tab).splitlines()[:3]}")

    frames_case(check, tab, text)

    # One line for every particle of every frame: 60,000 lines a second, live from the reader's frame.
    tab.evaluate("study.resume()")
    every = 'static int count = 0; std::printf("particle line %d\\n", ++count);'
    run_text(tab, text.replace(STEP, STEP + " " + every, 1))
    check(tab.running_frames(60), "a program printing for every particle draws on")
    noted = tab.wait_for("!document.getElementById('output-dropped').hidden && "
                         "document.getElementById('output-lines').textContent.includes('particle line')", 10)
    note = tab.text("#output-dropped")
    check(noted and re.search(r"[0-9,]+ lines were not shown", note), f"a note says lines were dropped: {note!r}")
    kept = len(program_lines(tab))
    check(0 < kept <= KEPT_LINES, f"the panel keeps at most {KEPT_LINES} lines: {kept}")
    let_go = tab.wait_for("document.getElementById('output-dropped').innerText.includes('the panel keeps the last')", 20)
    check(let_go and len(program_lines(tab)) <= KEPT_LINES, f"past {KEPT_LINES} lines the note says so: {tab.text('#output-dropped')!r}")
    tab.evaluate("study.pause(); study.idle()")
    check(at_frame(tab, 1), "the timeline goes back to frame 1")
    note = tab.text("#output-dropped")
    check(program_lines(tab) == [] and re.search(r"lines before frame [0-9,]+ are not kept", note),
          f"at frame 1 the panel says it no longer has its lines: {program_lines(tab)[:2]}, {note!r}")


# Lines a frame the frames case's program prints, and the frame the reader pauses it after.
FRAME_LINES = 3
PAUSE_AFTER = 300
BACK = 100  # frames the timeline then goes back


def frames_case(check, tab, text):
    """Output at a frame: a step back and the timeline show the lines as they stood at the frame
    shown; the box follows the newest line unless scrolled up; a Run at the reader's frame replays
    every line of its frames."""
    def printing(word):
        return ("static int frames = 0; if (&p == &particles[0]) { ++frames; for (int i = 0; i < "
                f'{FRAME_LINES}; ++i) std::printf("{word} %d.%d\\n", frames, i); }}')
    run_text(tab, text.replace(STEP, STEP + " " + printing("drawn"), 1))
    tab.click("#study-restart")  # from frame 1, so every frame's lines are within the panel's bounds
    tab.wait_for(f"study.frame > {PAUSE_AFTER}", 60)
    tab.evaluate("study.pause(); study.idle()")
    tab.evaluate("new Promise(r => setTimeout(r, 300))")  # the last batch
    paused = tab.evaluate("study.frame")
    whole = panel(tab)
    lines = whole.splitlines()
    headings = [line for line in lines if line.startswith("frame ")]
    check(headings[-1:] == [frame_heading(paused)] and tab.visible("#output") and not tab.visible("#output-dropped"),
          f"paused at frame {paused}, the panel ends with its lines: {lines[-4:]}")
    # Under each frame's name, that frame's lines: the count of the step's calls is the frame's number, less a constant.
    named = {}
    for line in lines:
        if line.startswith("frame "):
            frame = int(line[6:].replace(",", ""))
        elif line.startswith("drawn "):
            named.setdefault(frame, []).append(line)
    offsets = {frame - int(said[0].split()[1].split(".")[0]) for frame, said in named.items()}
    check(len(offsets) == 1 and all(len(said) == FRAME_LINES for said in named.values()),
          f"each frame's {FRAME_LINES} lines are under its name: {sorted(offsets)[:5]}")
    shape = box(tab)
    check(shape["height"] <= BOX_SHARE * shape["window"] and shape["more"] and shape["atEnd"],
          f"the box is of bounded height and shows its newest line: {shape}")

    back = paused - BACK
    check(at_frame(tab, back), f"the timeline goes back to frame {back}")
    check(panel(tab).splitlines() == up_to(whole, back), f"at frame {back} the panel shows the lines as they stood then: "
          f"{panel(tab).splitlines()[-3:]} against {up_to(whole, back)[-3:]}")
    tab.evaluate("study.stepBack(); study.idle()")
    check(tab.wait_for(f"!study.busy && study.frame === {back - 1} && !study.runs[0].state.seeking", 30), "Step back")
    tab.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    check(panel(tab).splitlines() == up_to(whole, back - 1), f"a step back shows the frame before's lines: {panel(tab).splitlines()[-2:]}")
    check(box(tab)["atEnd"], "the box shows the newest line of the frame shown")

    tab.evaluate("document.getElementById('output-lines').scrollTop = 0")
    tab.evaluate("study.step(); study.idle()")
    tab.wait_for(f"study.frame === {back}", 10)
    tab.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    check(panel(tab).splitlines() == up_to(whole, back) and box(tab)["top"] == 0,
          f"a step on shows its frame's lines again, the box left where the reader scrolled it: {box(tab)}")

    # Run an edit at the reader's frame: it replays the frames to it, and every line of them shows.
    run_text(tab, text.replace(STEP, STEP + " " + printing("again"), 1))
    check(tab.wait_for(f"!study.busy && study.paused && study.frame === {back}", 60), f"Run comes to frame {back}")
    tab.wait_for("document.getElementById('output-lines').innerText.includes('again')", 10)
    tab.evaluate("new Promise(r => setTimeout(r, 300))")
    again = [line for line in panel(tab).splitlines() if line.startswith("again ")]
    check(len(again) == FRAME_LINES * (back - next(iter(offsets))) and not tab.visible("#output-dropped"),
          f"the replay's {len(again)} lines all show: {again[:1]} … {again[-1:]}, {tab.text('#output-dropped')!r}")


def flood_case(check, tab, browser):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from bench_edit import browser_memory_kb
    text = with_cstdio(tab.source(PAGE))
    for name, body, said in FLOODS:
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text.replace(STEP, STEP + ' ' + body, 1))})")
        tab.click("#editor-run")
        tab.wait_for("sourceEditor.runs && !sourceEditor.compiling", 120)
        before = browser_memory_kb(browser)
        answers = 0
        for _ in range(FLOOD_S):
            answers += tab.evaluate("1 + 1") == 2
            time.sleep(1)
        grown = browser_memory_kb(browser) - before
        check(answers == FLOOD_S, f"{name}: the page answers throughout ({answers} of {FLOOD_S} looks)")
        check(grown < FLOOD_MEMORY_KB, f"{name}: the browser grows by {grown // 1000} MB in {FLOOD_S} s "
              f"(less than {FLOOD_MEMORY_KB // 1000} MB)")
        lines = program_lines(tab)
        check(0 < len(lines) <= KEPT_LINES and tab.visible("#output-dropped"),
              f"{name}: the panel shows {len(lines)} of its lines, with a note of those not shown")
        shape = box(tab)
        check(tab.visible("#output") and shape["height"] <= BOX_SHARE * shape["window"],
              f"{name}: the output box stays of bounded height: {shape}")
        if said is None:
            check(tab.running_frames(10), f"{name}: it draws on")
            frame = tab.evaluate("study.frame")
            tab.click("#study-restart")
            check(tab.wait_for(f"study.frame > 0 && study.frame < {frame}", 10), f"{name}: Restart works")
            # Run again, paused: the program replays to the reader's frame, its frames' lines held to the bounds.
            tab.evaluate("study.pause(); study.idle()")
            reader = tab.evaluate("study.frame")
            tab.click("#editor-run")
            tab.wait_for("sourceEditor.runs && !sourceEditor.compiling", 120)
            arrived = tab.wait_for(f"!study.busy && study.paused && study.frame === {reader}", 60)
            tab.evaluate("new Promise(r => setTimeout(r, 300))")
            shown = panel(tab).splitlines()
            check(arrived and tab.evaluate("1 + 1") == 2 and 0 < len(program_lines(tab)) <= KEPT_LINES
                  and frame_heading(reader) in shown and tab.visible("#output-dropped"),
                  f"{name}: a Run at frame {reader} shows {len(program_lines(tab))} lines, the last "
                  f"{shown[-1:]}, with a note: {tab.text('#output-dropped')!r}")
        else:
            message = tab.text("#editor-failure")
            check(tab.visible("#editor-failure") and re.search(said, message), f"{name}: reported: {message!r}")


# The frames at which "Back" is tried after an edit fails: before it has run long enough to count
# as a program that ran (web/editor/page_bridge.mjs: 100 frames), and after it has.
BACK_AFTER = (3, 240)
BACK_WAIT_S = 60  # seconds the page may take to draw them on a loaded machine


def back_case(check, tab):
    shipped = tab.picture_at(FRAME)
    text = tab.source(PAGE)
    for at in BACK_AFTER:
        broken = text.replace(STEP, STEP + " " + fails_at(at), 1)
        broken = broken.replace('#include "frame/frame.h"', '#include "frame/frame.h"\n#include <cstdlib>')
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(broken)}); study.resume()")  # live, not paused
        runs = tab.evaluate("sourceEditor.runs")
        tab.click("#editor-run")
        shown = tab.wait_for(f"sourceEditor.runs > {runs} && !sourceEditor.compiling && "
                             "!document.getElementById('editor-failure').hidden", BACK_WAIT_S + 60)
        message = tab.text("#editor-failure")
        check(shown and re.search(rf"while drawing frame {at}\b", message),
              f"at {at}: the failure is reported: {message!r}")
        tab.click("#editor-restore")
        check(tab.wait_for(f"study.frame > {at + STEPS_WITHOUT_FRAMES}", BACK_WAIT_S),
              f"at {at}: Back runs a program that goes on past frame {at}")
        check(not tab.visible("#editor-failure"), f"at {at}: and nothing fails again")
        status = tab.text("#editor-status")
        check("shipped program" in status and "still here" in status,
              f"at {at}: the status says what runs: {status!r}")
        check(tab.source(PAGE) == broken, f"at {at}: the failing edit stays in the editor")
        check(tab.picture_at(FRAME).differs(shipped) == 0,
              f"at {at}: what runs is the shipped program (its frame {FRAME})")


def cancel_case(check, tab):
    text = tab.source(PAGE)
    huge = text.replace(MAIN, "static char big[2000000000];\n" + MAIN + " volatile char* keep = big; keep[argc] = 1;", 1)
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(huge)})")

    tab.evaluate("sourceEditor.compileLimitMs = 3000")  # the bound, short for the test
    status = tab.run()
    check(re.search(r"took longer than 3 s.*stopped", status), f"the time bound ends the compile: {status!r}")
    check(tab.running_frames(STEPS_WITHOUT_FRAMES), "the program that was running goes on")

    tab.evaluate("sourceEditor.compileLimitMs = 600000")
    for how in ("Cancel", "Reset"):
        runs = tab.evaluate("sourceEditor.runs")
        if how == "Reset":
            tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(huge)})")
        tab.click("#editor-run")
        compiling = tab.wait_for("sourceEditor.compiling && /Compiling/.test(document.getElementById('editor-status')"
                                 ".textContent) && sourceEditor.compilerLoaded", 60)
        check(compiling and tab.visible("#editor-cancel"), f"{how}: while compiling, Cancel is offered")
        if how == "Cancel":
            # The build goes with the view from file to file: another file's tab holds Run and Cancel too.
            tab.click(".editor-tab[aria-selected='false']")
            check(tab.evaluate("sourceEditor.current !== " + json.dumps(PAGE) + " && sourceEditor.compiling")
                  and tab.visible("#editor-cancel")
                  and tab.evaluate("document.getElementById('editor-run').disabled"),
                  f"{how}: in another file's tab, Run still waits and Cancel is still offered")
        tab.click("#editor-cancel" if how == "Cancel" else "#editor-reset")
        ended = tab.wait_for(f"sourceEditor.runs > {runs} && !sourceEditor.compiling", 10)
        check(ended and not tab.evaluate("document.getElementById('editor-run').disabled")
              and not tab.visible("#editor-cancel"), f"{how}: the compile ends at once and Run works again")
        if how == "Cancel":
            check("cancelled" in tab.text("#editor-status"), f"{how}: the status says so: {tab.text('#editor-status')!r}")
    check(tab.source(PAGE) == text, "Reset gave the shipped source back")
    tab.replace(PAGE, *POOL)
    check("Running your edit" in tab.run(), "and the next Run compiles and runs")


def shipped_bytes_case(check, tab):
    same = tab.evaluate("sourceEditor.compileEverything().then(async (wasm) => { const shipped = new Uint8Array("
                        "await (await fetch(sourceEditor.build.shippedWasm)).arrayBuffer());"
                        " return [wasm.length, shipped.length,"
                        " wasm.length === shipped.length && wasm.every((b, i) => b === shipped[i])]; })",
                        BUILD_WAIT_S)
    check(same[2], f"every unit compiled in the page and linked: {same[0]} bytes, the shipped .wasm {same[1]}, "
          "the same bytes")


def kept_case(check, tab, browser, base):
    shipped = tab.picture_at(FRAME)
    tab.replace(PAGE, *POOL)
    time.sleep(0.5)
    again = EditorTab(browser, base, tab.program)
    check(POOL[1] in again.source(PAGE), "a reload opens the editor with the edit kept")
    marked = again.evaluate("document.querySelector('.editor-tab.editor-edited')?.dataset.file")
    check(marked == PAGE, "its tab is marked edited")
    check(again.visible("#editor-canvas-note") and "kept edit" in again.text("#editor-canvas-note"),
          "while it compiles, a line under the canvas says the shipped program is what runs")
    again.wait_for("sourceEditor.runs >= 1 && !sourceEditor.compiling", 120)
    check("Running your edit" in again.text("#editor-status") and not again.visible("#editor-canvas-note"),
          f"and then the reload runs the kept edit: {again.text('#editor-status')!r}")
    kept_frame = again.picture_at(FRAME)
    check(0 < kept_frame.lit() < shipped.lit(), f"frame {FRAME} is the kept edit's: {kept_frame.lit()} lit pixels "
          f"with 10 particles, {shipped.lit()} shipped")
    again.click("#editor-reset")
    again.wait_for("!document.querySelector('.editor-tab.editor-edited')")
    check(POOL[0] in again.source(PAGE), "Reset gives the shipped source back")
    third = EditorTab(browser, base, tab.program)
    check(POOL[0] in third.source(PAGE), "and after Reset a reload shows the shipped source")

    # A kept edit that does not link: the line under the canvas says so once its Run has ended.
    unlinked = third.source(PAGE).replace(STEP, STEP + " glutSolidSphere(1.0, 8, 8);", 1).replace(
        '#include "frame/frame.h"', '#include "frame/frame.h"\n#include <GL/glut.h>')
    third.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(unlinked)}); sourceEditor.keep()")
    fourth = EditorTab(browser, base, tab.program)
    fourth.wait_for("sourceEditor.runs >= 1 && !sourceEditor.compiling", BUILD_WAIT_S)
    note = fourth.text("#editor-canvas-note")
    check(fourth.visible("#editor-canvas-note") and note == "The shipped program: your edit did not link.",
          f"a kept edit that does not link: the canvas is marked as the shipped program's: {note!r}")


def link_case(check, tab, browser, base):
    tab.replace(PAGE, *POOL)
    check("Running your edit" in tab.run(), "the sender's edit runs")
    sent = tab.picture_at(FRAME)
    tab.click("#editor-share")
    tab.wait_for("document.querySelector('#editor-share-out a').href")
    edit_link = tab.evaluate("document.querySelector('#editor-share-out a').href")
    tab.click("#study-link")
    frame_link = tab.evaluate("document.querySelector('#study-link-out a').href")
    fragment = edit_link[edit_link.index("#"):]
    check("#edit=" in edit_link, f"Link to this edit carries the edit in the fragment: {edit_link[:80]}…")
    check(frame_link.endswith(f"?frame={FRAME}{fragment}"),
          "the link to this frame of the edited program carries it too")
    with chromium.Browser() as other:   # someone else's browser: nothing kept
        reader = EditorTab(other, base, tab.program, frame_link[frame_link.index("?"):])
        check(POOL[1] in reader.source(PAGE), "the link opens with the edited source shown")
        check(reader.visible("#editor-note") and "press Run" in reader.text("#editor-note"),
              "with a note that it came from a link")
        reader.wait_for(f"!study.busy && study.frame === {FRAME}", 60)
        shipped = reader.shot("#canvas")
        check(reader.evaluate("sourceEditor.worker === null && sourceEditor.runs === 0"),
              "nothing compiled or ran before Run")
        check(shipped.lit() > sent.lit(), f"the shipped program shows frame {FRAME} meanwhile")
        kept = reader.evaluate("Object.keys(localStorage).filter(key => key.startsWith('particles.edit.'))")
        check(kept == [], f"nor is the edit kept as the reader's own: {kept}")
        check("Running your edit" in reader.run(), "Run runs it")
        reader.wait_for(f"!study.busy && study.paused && study.frame === {FRAME}", 60)
        check(reader.shot("#canvas").differs(sent) == 0, f"at the link's frame {FRAME}, the picture the sender saw")
        check(not reader.visible("#editor-note"), "the note goes once the reader has run it")

    # The sender's own link, opened in the sender's browser, is theirs: it runs at once, at its frame.
    own = EditorTab(browser, base, tab.program, frame_link[frame_link.index("?"):])
    own.wait_for("sourceEditor.runs >= 1 && !sourceEditor.compiling", 120)
    own.wait_for(f"!study.busy && study.paused && study.frame === {FRAME}", 60)
    check(not own.visible("#editor-note") and own.shot("#canvas").differs(sent) == 0,
          f"the sender's own link runs their edit, no note, at frame {FRAME}")

    # A reader with an edit of their own runs someone else's link: theirs is set aside, not lost.
    with chromium.Browser() as other:
        reader = EditorTab(other, base, tab.program)
        reader.replace(PAGE, POOL[0], READERS_POOL)
        check("Running your edit" in reader.run(), "the reader's own edit runs")
        reader = EditorTab(other, base, tab.program, edit_link[edit_link.index("#"):])
        note = reader.text("#editor-note")
        check("Your own edit" in note and "sets it aside" in note, f"the link's note says what becomes of theirs: {note!r}")
        check(reader.evaluate("sourceEditor.runs") == 0 and POOL[1] in reader.source(PAGE),
              "the link's edit is shown and nothing of it runs before Run")
        check("Running your edit" in reader.run(), "Run runs the link's edit")
        check(reader.visible("#editor-bring-back"), "and offers the reader's own edit back")
        # A second link run: the first link's edit, now the kept one, is set aside after the reader's.
        second = edit_fragment(tab.program, {PAGE: reader.source(PAGE).replace(POOL[1], SECOND_POOL)})
        reader = EditorTab(other, base, tab.program, second)
        check("Running your edit" in reader.run() and SECOND_POOL in reader.source(PAGE), "a second link's edit runs")
        reload = EditorTab(other, base, tab.program)
        offer = reload.text("#editor-aside")
        check(reload.visible("#editor-bring-back") and "2 edits" in offer,
              f"both are offered after a reload: {offer!r}")
        reload.click("#editor-bring-back")
        check(POOL[1] in reload.source(PAGE) and reload.visible("#editor-bring-back"),
              "one click brings back the latest set aside, and the other is still offered")
        reload.click("#editor-bring-back")
        check(READERS_POOL in reload.source(PAGE) and not reload.visible("#editor-bring-back"),
              "the next puts the reader's own edit back in the editor")
        time.sleep(0.5)
        last = EditorTab(other, base, tab.program)
        check(READERS_POOL in last.source(PAGE), "and it is the kept edit again after a reload")


LINK_LIMIT = 1 << 20  # bytes a link's edit may unpack to (web/editor/share.mjs)


def edit_fragment(program, files, cut=0):
    """The "#edit=" fragment a page would make of `files` for `program`, less its last `cut` characters."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # raw deflate, as CompressionStream("deflate-raw")
    json_text = json.dumps({"format": 1, "program": program, "files": files}).encode()
    packed = base64.urlsafe_b64encode(packer.compress(json_text) + packer.flush()).decode().rstrip("=")
    return "#edit=" + packed[:len(packed) - cut]


BOMB_BYTES = 1 << 30       # zeros a bomb link's edit inflates to
HELD_MARGIN = 256 << 20    # bytes the bomb may hold past the limit's link: a few times the limit, not the bomb's GiB


def bomb_fragment():
    """An "#edit=" fragment of BOMB_BYTES zeros, raw-deflated (about 1 MB; 1.4 MB of base64url)."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = bytes(1 << 24)
    packed = b"".join(packer.compress(zeros) for _ in range(BOMB_BYTES // len(zeros))) + packer.flush()
    return "#edit=" + base64.urlsafe_b64encode(packed).decode().rstrip("=")


def tree_rss(pid):
    """Resident bytes of process `pid` and all its descendants (a browser and its renderers)."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    total, todo = 0, [pid]
    while todo:
        at = todo.pop()
        todo.extend(children.get(at, []))
        try:
            with open(f"/proc/{at}/statm", encoding="ascii") as statm:
                total += int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except OSError:
            pass
    return total


class PeakMemory:
    """The most a browser's processes hold while the block runs, sampled every 20 ms."""

    def __init__(self, browser):
        self.pid, self.peak, self.running = browser.process.pid, 0, False

    def sample(self):
        while self.running:
            self.peak = max(self.peak, tree_rss(self.pid))
            time.sleep(0.02)

    def __enter__(self):
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.running = False
        self.thread.join()


# Slips native clang says more of than the page's compiler: a member's typo, a library call whose
# header is not included. The page's note under the error gives what native clang would.
SLIPS = ("p.flighTime += 0.0f; printf(\"%d\\n\", 1);",
         ["did you mean 'flightTime'? It is declared in effects/ballistic/ballistic.h",
          "include the header <cstdio> for 'printf'"])


def messages_case(check, tab, browser, base):
    text = tab.source(PAGE)
    body, notes = SLIPS
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text.replace(STEP, STEP + ' ' + body, 1))})")
    status = tab.run()
    shown = tab.evaluate("[...document.querySelectorAll('.editor-message.editor-error')].map(e => e.innerText).join('\\n')")
    for note in notes:
        check("did not compile" in status and note in shown and tab.visible(".editor-message.editor-error pre"),
              f"under the error, on screen: {note!r} ({shown[:300]!r})")
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text)})")

    big = text + "\n// " + "x" * (LINK_LIMIT + LINK_LIMIT // 4) + "\n"
    tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(big)})")
    tab.click("#editor-share")
    said = tab.wait_for("/too large to share/.test(document.getElementById('editor-status').textContent)", 10)
    status = tab.text("#editor-status")
    check(said and tab.visible("#editor-status") and "1.3 MiB" in status and "Download patch" in status,
          f"an edit too large for a link: the sender is told, with its size: {status!r}")
    check(not tab.visible("#editor-share-out"), "and no link is offered")

    edited = {PAGE: text.replace(*POOL)}
    links = [
        ("an edit that unpacks past the limit", edit_fragment(tab.program, {PAGE: " " * (2 * LINK_LIMIT)}),
         r"too large to open: it unpacks to more than 1\.0 MiB.*not opened"),
        ("a bomb: 1 GiB of zeros", bomb_fragment(), r"too large to open: it unpacks to more than 1\.0 MiB.*not opened"),
        ("a link cut short", edit_fragment(tab.program, edited, cut=8),
         r"damaged \(cut short or changed\).*not opened"),
        ("another of our programs", edit_fragment("particles02", edited),
         r"^The link's edit is for particles02, not this program: it was not opened\.$"),
        ("a name that is no program", edit_fragment("<b>" + "particles" * 50_000, edited),
         r"^The link's edit is for another page, not this program: it was not opened\.$"),
    ]
    with chromium.Browser() as other:  # a reader with nothing kept
        reader = None
        peaks = {}
        for name, fragment, said in links:
            with PeakMemory(other) as memory:
                if reader is None:
                    reader = EditorTab(other, base, tab.program, fragment)
                else:  # from one fragment to another is no reload: through a blank page, a fresh document
                    reader.open("about:blank")
                    reader.open_program(base, tab.program, fragment)
                reader.wait_for("document.getElementById('editor-status').textContent !== ''", 10)
            peaks[name] = memory.peak
            status = reader.text("#editor-status")
            check(reader.visible("#editor-status") and re.search(said, status),
                  f"{name}: the page says so: {status[:200]!r}")
            check(reader.source(PAGE) == text and not reader.visible("#editor-note"),
                  f"{name}: the shipped source is shown, with no link's note")
            check(reader.running_frames(STEPS_WITHOUT_FRAMES), f"{name}: the shipped program runs")
        # The bomb is refused while it inflates: the browser holds about what a link just past the
        # limit makes it hold, not the bomb's gigabyte.
        limit, bomb = peaks[links[0][0]], peaks[links[1][0]]
        check(bomb < limit + HELD_MARGIN, f"the bomb's page held at most {bomb / (1 << 20):.0f} MiB in the browser, "
              f"the page of a link just past the limit {limit / (1 << 20):.0f} MiB")


def patch_case(check, tab, browser):
    tab.replace(PAGE, *POOL)
    check("Running your edit" in tab.run(), "the edit runs in the page")
    page_frame = tab.picture_at(FRAME).to_ppm()
    work = tempfile.mkdtemp(prefix="editor-patch-")
    try:
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads)
        browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        tab.click("#editor-download")
        deadline = time.monotonic() + DOWNLOAD_WAIT_S
        while not glob.glob(os.path.join(downloads, "*.patch")) and time.monotonic() < deadline:
            time.sleep(0.1)
        saved = glob.glob(os.path.join(downloads, "*.patch"))
        check(saved, f"Download patch saves a patch: {[os.path.basename(p) for p in saved]}")
        with open(saved[0], encoding="utf-8") as file:
            patch = file.read()
        clone = native_patch.clone_with_patch(patch, work)
        check(True, "git apply --check and git apply take it in a clone")
        native = native_patch.native_frame(clone, tab.program, FRAME, timed=False)
        rule = same_frames_test
        left = rule.unmatched(native, page_frame, rule.CHANNEL)
        allowed = max(rule.ALLOWED_PIXELS, rule.ALLOWED_SHARE * (rule.lit(native) + rule.lit(page_frame)))
        check(left <= allowed, f"the native build's frame {FRAME} against the page's: {left} pixels unmatched "
              f"(at most {allowed:g} allowed)")
    except (RuntimeError, IndexError) as error:
        check(False, str(error))
    finally:
        shutil.rmtree(work, ignore_errors=True)


CASES = {
    "pool": pool_case,
    "syntax-error": syntax_error_case,
    "failures": failures_case,
    "missing-call": missing_call_case,
    "facts": facts_case,
    "keys": keys_case,
    "output": output_case,
    "flood": flood_case,
    "back": back_case,
    "cancel": cancel_case,
    "shipped-bytes": shipped_bytes_case,
    "kept": kept_case,
    "link": link_case,
    "messages": messages_case,
    "patch": patch_case,
}


def run_case(session, case):
    check = Checks(f"editor {case}", name_each=True)
    with session.case() as (base, browser):
        tab = EditorTab(browser, base, "particles01")
        if case in ("kept", "link", "messages"):
            CASES[case](check, tab, browser, base)
        elif case in ("patch", "flood"):
            CASES[case](check, tab, browser)
        else:
            CASES[case](check, tab)
        # The program that runs out of memory says so on stderr, which the page's console shows.
        # The output cases print on stderr, which the console shows as errors too.
        problems = [p for p in tab.problems() if not (case == "failures" and "bad_alloc was thrown" in p)
                    and not (case == "output" and "a word on stderr" in p)]
        check(not problems, f"no console error or warning: {problems[:5]}")
    return check.result()


def main():
    site, cases = sys.argv[1], sys.argv[2:]
    unknown = [case for case in cases if case not in CASES]
    if unknown or not cases:
        raise SystemExit(f"no case {' '.join(unknown)}; the cases: {' '.join(CASES)}")
    # One browser for the cases that need the bounds checked, one for the others, in the order given.
    statuses = []
    for bounds_checked in (True, False):
        mine = [case for case in cases if (case in ("failures", "facts")) == bounds_checked]
        if mine:
            with Session(site, BOUNDS_CHECKED if bounds_checked else []) as session:
                statuses.append(run_cases([(f"editor {case}", functools.partial(run_case, session, case))
                                           for case in mine]))
    return max(statuses)


if __name__ == "__main__":
    sys.exit(main())
