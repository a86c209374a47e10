"""The editor on a program's page in headless Chromium, one behaviour a row:

  pool            particles01's pool from 1000 to 10 compiles, runs in place and draws fewer lit
                  pixels at the same frame; the study controls work on it; an effect header's edit
                  runs too
  syntax-error    a syntax error shows its message under its line, in view, and the old program runs on
  failures        a step that loops forever (and a main that does), one that writes out of bounds,
                  one that calls abort and one that allocates without end each leave a responsive
                  page with a message saying what happened; one click brings back the last program
                  that ran
  shipped-bytes   the unedited sources compiled and linked in the page give the shipped .wasm, byte for byte
  kept            an edit is kept across a reload until Reset
  link            a link carrying an edit (and the link to a frame of an edited program) opens with
                  the edit shown and a note, and runs nothing of it before Run; after Run it shows
                  the sender's frame
  patch           the downloaded patch applies with git apply in a clone, and the native build
                  draws the page's frame (two rasterisers: the rule of web/tests/same_frames_test.py)

usage: editor_test.py <site-dir> <case>
"""

import glob
import json
import os
import re
import sys
import tempfile
import shutil
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from editor_page import BUILD_WAIT_S, FAILURE_WAIT_S, ROOT, Checks, EditorTab, SiteServer, chromium  # noqa: E402
import native_patch  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "web", "tests"))
import same_frames_test  # noqa: E402  (the two-rasteriser rule the page's frames are held to)

PAGE = "programs/particles01.cpp"                   # the page of choices the tests edit
HEADER = "effects/ballistic/tumbling_fountain.h"    # its effect's header
FRAME_HEADER = "frame/frame.h"                      # shown read-only
POOL = ("kParticleCount = 1000;", "kParticleCount = 10;")
STEP = "void stepParticle(ballistic::Particle& p) {"  # the start of particles01's step, where most faults go
MAIN = "int main(int argc, char** argv) {"               # the start of its main
FRAME = 101                     # the frame compared: the gallery's for particles01
STEPS_WITHOUT_FRAMES = 10       # frames the page must draw to count as running
DOWNLOAD_WAIT_S = 10            # seconds the browser may take to save a download

# What each broken program does, where, and what the page's message must say of it.
FAILURES = [
    ("endless loop", STEP, "volatile bool spin = true; while (spin) {}", r"stopped answering.*endless loop"),
    ("endless loop before the main loop", MAIN, "volatile bool spin = true; while (spin) {}",
     r"did not get through main.*endless loop"),
    ("write out of bounds", STEP, "volatile int far = 100000000; particles[far].brightness = 1;",
     r"memory access out of bounds.*index out of range"),
    ("abort", STEP, "std::abort();", r"called abort"),
    ("allocation without end", STEP, "for (;;) { volatile char* hog = new char[1 << 20]; hog[0] = 1; }",
     r"ran out of memory"),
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
        check(shown and tab.visible("#editor-failure") and re.search(said, message),
              f"{name}: a message says what happened: {message!r}")
        check(tab.evaluate("1 + 1") == 2 and tab.visible("#editor-restore"), f"{name}: the page answers")
        tab.click("#editor-restore")
        check(tab.wait_for("study.frame > 3", FAILURE_WAIT_S) and tab.running_frames(STEPS_WITHOUT_FRAMES),
              f"{name}: one click runs the last program that ran")
        check(tab.picture_at(FRAME).differs(good) == 0, f"{name}: it is the last good edit")
        tab.evaluate(f"sourceEditor.replaceText({PAGE!r}, {json.dumps(text)})")


def shipped_bytes_case(check, tab):
    same = tab.evaluate("sourceEditor.compileEverything().then(async (wasm) => { const shipped = new Uint8Array("
                        "await (await fetch(sourceEditor.build.shippedWasm)).arrayBuffer());"
                        " return [wasm.length, shipped.length,"
                        " wasm.length === shipped.length && wasm.every((b, i) => b === shipped[i])]; })",
                        BUILD_WAIT_S)
    check(same[2], f"every unit compiled in the page and linked: {same[0]} bytes, the shipped .wasm {same[1]}, "
          "the same bytes")


def kept_case(check, tab, browser, base):
    tab.replace(PAGE, *POOL)
    time.sleep(0.5)
    again = EditorTab(browser, base, tab.program)
    check(POOL[1] in again.source(PAGE), "a reload opens the editor with the edit kept")
    marked = again.evaluate("document.querySelector('.editor-tab.editor-edited')?.dataset.file")
    check(marked == PAGE, "its tab is marked edited")
    again.click("#editor-reset")
    again.wait_for("!document.querySelector('.editor-tab.editor-edited')")
    check(POOL[0] in again.source(PAGE), "Reset gives the shipped source back")
    third = EditorTab(browser, base, tab.program)
    check(POOL[0] in third.source(PAGE), "and after Reset a reload shows the shipped source")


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
        check(reader.evaluate("localStorage.length") == 0, "nor is the edit kept as the reader's own")
        check("Running your edit" in reader.run(), "Run runs it")
        reader.wait_for(f"!study.busy && study.paused && study.frame === {FRAME}", 60)
        check(reader.shot("#canvas").differs(sent) == 0, f"at the link's frame {FRAME}, the picture the sender saw")
        check(not reader.visible("#editor-note"), "the note goes once the reader has run it")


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
    "shipped-bytes": shipped_bytes_case,
    "kept": kept_case,
    "link": link_case,
    "patch": patch_case,
}


def main():
    site, case = sys.argv[1:3]
    check = Checks(f"editor {case}", name_each=True)
    flags = BOUNDS_CHECKED if case == "failures" else []
    with SiteServer(site) as base, chromium.Browser(extra_flags=flags) as browser:
        tab = EditorTab(browser, base, "particles01")
        if case in ("kept", "link"):
            CASES[case](check, tab, browser, base)
        elif case == "patch":
            CASES[case](check, tab, browser)
        else:
            CASES[case](check, tab)
        # The program that runs out of memory says so on stderr, which the page's console shows.
        problems = [p for p in tab.problems() if not (case == "failures" and "bad_alloc was thrown" in p)]
        check(not problems, f"no console error or warning: {problems[:5]}")
    return check.result()


if __name__ == "__main__":
    sys.exit(main())
