"""The particle inspector of a program's page in headless Chromium: the record it shows at frame K
is the native program's record that frame K was drawn with (the frame tap's pool after frame K-1,
on an Xvfb of our own), and one click away the one after frame K's step; a click on a particle
drawn alone picks it, an edit that adds a field to the record shows the field, an edit that traps
in frame K leaves frame K-1 on the canvas with the inspector working on it, and the draw list holds
the draws the program makes, the frame drawn up to its last being the frame; and the instruments
change nothing the program does: the instruments' test program (500,000 points a frame, its
launches seeded from addresses in its heap) draws the same frames with the draw list and the
inspector open as closed, and the list of its frame shows the list's bound.

usage: inspector_test.py <site-dir> <native-build> <instruments_probe.wasm> <case>...
       (records|pick|edit|draws; the cases in turn, in one browser and one site server; - for the
       native build and the probe when only edit runs)
"""

import base64
import functools
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "web", "editor", "tests"))
from checks import Checks, Tab  # noqa: E402
from session import Session, run_cases  # noqa: E402
import demo_window  # noqa: E402

ARRIVAL_WAIT_S = 60  # seconds a page may take to reach a link's frame and show the record
# One program of each family, a frame of each, and the particle looked at.
RECORD_CASES = [
    ("particles01", 101, 7),
    ("particles03", 120, 11),
    ("particles08", 200, 500),
    ("particles12", 60, 999),
    ("particles12", 50, 0),  # the wave drawn dying at frame 50, relaunched by its step
    ("particles15", 40, 3),
    ("particles18", 50, 42),
]
PICK_PROGRAM, PICK_FRAME = "particles03", 400  # head-on squares, no turn of the scene; one drawn alone
SCENE_DISTANCE = 50.0  # units from the eye to the scene's origin
FIELD_OF_VIEW_DEG = 45.0
CANVAS = 300
ALONE_PX = 14  # a particle is alone when no other square's centre comes this close to its own (a square is 7 px)
# web/tests/instruments_probe.cpp: 1000 particles' 500 points each, under one glBegin(GL_POINTS) in
# even frames and in pairs of 4 points in odd ones.
PROBE_FRAME, PROBE_STEPS = 6, 4  # the frame the instruments open on, and the frames stepped after it
PROBE_POINTS = 500_000
PROBE_PAIRS = 125_001
KEPT_DRAWS, KEPT_VERTICES = 50_000, 200_000  # what the draw list keeps of a frame (web/runtime/draw_list.mjs)


def as_float(value):
    """`value` rounded to single precision, as the record holds it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def native_pool(native_build, program, frame):
    """The native program's pool after `frame`, from the frame tap (16 ms a frame)."""
    with demo_window.VirtualDisplay() as display, tempfile.TemporaryDirectory() as out:
        path = os.path.join(out, "pool.json")
        env = {
            "LD_PRELOAD": os.path.join(native_build, "tools", "libframe_tap.so"),
            "FRAME_TAP_STEP_MS": "16",
            "FRAME_TAP_POOL_AT": str(frame),
            "FRAME_TAP_POOL_OUT": path,
            "FRAME_TAP_EXIT_AFTER": str(frame),
        }
        subprocess.run([os.path.join(native_build, "bin", program)], env=display.env(env), check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        with open(path, encoding="utf-8") as file:
            return json.load(file)


def shown_record(tab):
    """The picked record as the page shows it: [(field, value text)], and the status line."""
    rows = tab.evaluate("""[...document.querySelectorAll('#inspector-record tbody tr')].map(row =>
                           [row.querySelector('th').textContent, row.querySelector('td.value').textContent])""")
    return rows, tab.evaluate("document.getElementById('inspector-status').textContent")


def visible(tab, selector):
    return tab.evaluate(f"""(() => {{ const e = document.querySelector({selector!r});
        if (!e) return false; const r = e.getBoundingClientRect(), s = getComputedStyle(e);
        return r.width > 0 && r.height > 0 && s.display !== 'none' && s.visibility !== 'hidden'; }})()""")


def drawn_status(particle, frame):
    return f"Particle {particle} at frame {frame}: the values frame {frame} was drawn with"


def open_at(tab, base, program, frame, particle):
    tab.open(f"{base}{program}.html?frame={frame}&particle={particle}")
    return tab.wait_for(f"window.study && !study.busy && study.paused && study.frame === {frame} && "
                        f"document.getElementById('inspector-status').textContent.startsWith({drawn_status(particle, frame)!r})",
                        ARRIVAL_WAIT_S)


def differing_fields(rows, expected):
    return [(name, text, want) for (name, text), want in zip(rows, expected) if as_float(float(text)) != as_float(want)]


def page_pool(tab, of):
    """Every record of the pool as the page's worker answers for the table (`of`: "drawn" or "after")."""
    return tab.evaluate(f"study.runs[0].instance.inspect({{ op: 'pool', of: {of!r} }}).then(a => "
                        "{ const v = new DataView(a.records); return Array.from({ length: a.pool.count }, (_, i) =>"
                        " a.pool.fields.map(f => v.getFloat32(i * a.pool.recordSize + f.offset, true))); })")


def records(check, base, browser, native_build):
    for program, frame, particle in RECORD_CASES:
        # Frame K is drawn from the records frame K-1 left; frame K's step leaves the next ones.
        drawn = native_pool(native_build, program, frame - 1)
        after = native_pool(native_build, program, frame)
        tab = Tab(browser)
        arrived = open_at(tab, base, program, frame, particle)
        rows, status = shown_record(tab)
        if not check(arrived and visible(tab, "#inspector-record"),
                     f"{program}: ?frame={frame}&particle={particle} shows the record frame {frame} was drawn with ({status!r})"):
            continue
        names = [field["name"] for field in drawn["fields"]]
        check([name for name, _ in rows] == names, f"{program}: the fields as the code names them: {names}")
        differing = differing_fields(rows, drawn["records"][particle])
        check(not differing, f"{program}: record {particle} as frame {frame} was drawn with equals the native one after "
                             f"frame {frame - 1}" + (f"; differing: {differing}" if differing else ""))
        head = tab.evaluate("document.querySelector('#inspector-record thead th:nth-child(2)').textContent")
        check(head == f"frame {frame} drew", f"{program}: the record's column says which values it shows: {head!r}")
        # One click away: the record after frame K's step.
        tab.click("#inspector-after")
        want = json.dumps(f"Particle {particle} after frame {frame}'s step")
        shown = tab.wait_for(f"document.getElementById('inspector-status').textContent.startsWith({want})", 10)
        rows, status = shown_record(tab)
        differing = differing_fields(rows, after["records"][particle])
        check(shown and visible(tab, "#inspector-record") and not differing,
              f"{program}: after frame {frame}'s step, record {particle} equals the native one after frame {frame} "
              f"({status!r})" + (f"; differing: {differing}" if differing else ""))
        if (program, frame) == ("particles12", 50):
            clock = names.index("flightTime")
            check(drawn["records"][particle][clock] > 0 and after["records"][particle][clock] == 0,
                  f"particles12 frame 50 draws the dying wave (flightTime {drawn['records'][particle][clock]}); "
                  "its step relaunches it (flightTime 0)")
        # The pool the table is built from, every record of it, as drawn and after the step.
        for of, native in (("drawn", drawn), ("after", after)):
            pool = page_pool(tab, of)
            wrong = sum(1 for page, want in zip(pool, native["records"])
                        if any(a != as_float(b) for a, b in zip(page, want)))
            check(len(pool) == native["count"] and wrong == 0,
                  f"{program}: all {native['count']} records read from the page ({of}) equal the native pool ({wrong} differ)")
        # Each of these is its family's first page, which says what to watch for in the records.
        note = tab.evaluate("document.getElementById('inspector-note')?.textContent ?? ''")
        check(visible(tab, "#inspector-note") and len(note) > 80, f"{program}: the family's note beside the inspector: {note[:60]!r}…")
        check(not tab.problems(), f"{program}: no console errors: {tab.problems()}")
        tab.page.send("Page.close")


def square_centres(native, frame_records):
    """Each particle03 square's centre in canvas pixels, as drawn in the frame the pool follows:
    the lower-left corner at the position of the flight time before its last step."""
    scale = (CANVAS / 2) / (SCENE_DISTANCE * math.tan(math.radians(FIELD_OF_VIEW_DEG / 2)))
    names = [field["name"] for field in native["fields"]]
    centres = []
    for values in frame_records:
        r = dict(zip(names, values))
        t = r["flightTime"] - 0.05
        x = r["velocityX"] * t + r["launchX"] + 5.0 * t * t
        y = r["velocityY"] * t + r["launchY"] - 4.905 * t * t
        centres.append((t, CANVAS / 2 + (x + 0.5) * scale, CANVAS / 2 - (y + 0.5) * scale))
    return centres


def pick(check, base, browser, native_build):
    native = native_pool(native_build, PICK_PROGRAM, PICK_FRAME)
    centres = square_centres(native, native["records"])
    alone = [i for i, (t, x, y) in enumerate(centres)
             if t > 0.01 and 20 < x < CANVAS - 20 and 20 < y < CANVAS - 20
             and all(math.hypot(x - ox, y - oy) > ALONE_PX for j, (_, ox, oy) in enumerate(centres) if j != i)]
    if not check(alone, f"{PICK_PROGRAM} frame {PICK_FRAME} has a square drawn alone"):
        return
    target = alone[0]
    tab = Tab(browser)
    tab.open(f"{base}{PICK_PROGRAM}.html?frame={PICK_FRAME}")
    tab.wait_for(f"window.study && !study.busy && study.paused && study.frame === {PICK_FRAME}", ARRIVAL_WAIT_S)
    tab.click("#inspector-toggle")
    check(visible(tab, "#inspector"), "the inspector opens beside the canvas")
    tab.wait_for("document.getElementById('inspector-status').textContent.includes('No particle picked')", 20)
    box = tab.evaluate("(r => [r.x, r.y])(document.getElementById('canvas').getBoundingClientRect())")
    _, x, y = centres[target]
    for kind in ("mousePressed", "mouseReleased"):
        tab.page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0] + x, "y": box[1] + y,
                                                   "button": "left", "clickCount": 1})
    picked = tab.wait_for(f"document.getElementById('inspector-status').textContent.startsWith('Particle {target} ')", 20)
    status = tab.evaluate("document.getElementById('inspector-status').textContent")
    check(picked, f"a click at ({x:.0f}, {y:.0f}) picks particle {target}, drawn alone there ({status!r})")
    check(f"particle={target}" in tab.evaluate("location.search"), "the pick is kept in the page's address")
    # Stepped on, the record follows the frames and the trail shows over the canvas.
    tab.evaluate("study.step()")
    tab.evaluate("study.idle()")
    check(tab.wait_for(f"document.getElementById('inspector-status').textContent.startsWith('Particle {target} at frame {PICK_FRAME + 1}')", 20),
          "a step: the record follows to the next frame")
    check(tab.shot(".inspector-overlay").lit() > 0, "the trail and the mark are drawn over the canvas")
    trail = tab.evaluate("document.getElementById('inspector-trail').textContent")
    check(visible(tab, "#inspector-trail") and f"particle {target} was drawn in frames " in trail
          and f" to {PICK_FRAME + 1}," in trail, f"the trail says whose drawn places of which frames it shows: {trail!r}")

    # The pool's table: sorted by a field as its header is clicked, and a row picks its particle.
    tab.click("#inspector-pool-toggle")
    tab.wait_for("document.querySelectorAll('#inspector-grid tbody tr').length > 5", 10)
    column = tab.evaluate("[...document.querySelectorAll('#inspector-grid thead th')].findIndex(th => th.dataset.sort === 'brightness')")
    shown = lambda: tab.evaluate(f"[...document.querySelectorAll('#inspector-grid tbody tr')].map(tr => "
                                 f"[Number(tr.dataset.index), Number(tr.children[{column}].textContent)])")
    tab.evaluate("document.querySelector('#inspector-grid th[data-sort=brightness]').click()")
    rising = shown()
    tab.evaluate("document.querySelector('#inspector-grid th[data-sort=brightness]').click()")
    falling = shown()
    check(len(rising) > 5 and [v for _, v in rising] == sorted(v for _, v in rising)
          and [v for _, v in falling] == sorted((v for _, v in falling), reverse=True)
          and rising[0][1] <= falling[-1][1] <= falling[0][1],
          f"the pool's table sorts by brightness, rising then falling: {rising[:3]} … / {falling[:3]} …")
    # Frame 401 is drawn from the records frame 400 left: the table shows those, and says so.
    label = tab.evaluate("document.getElementById('inspector-pool-label').textContent")
    bright = [field["name"] for field in native["fields"]].index("brightness")
    wrong = [(i, v) for i, v in falling if as_float(v) != as_float(native["records"][i][bright])]
    check(label == f"The pool as frame {PICK_FRAME + 1} was drawn with it." and not wrong,
          f"the table's records are those frame {PICK_FRAME + 1} was drawn with, the native ones after frame "
          f"{PICK_FRAME} ({label!r}; differing: {wrong[:3]})")
    row = falling[2][0]
    tab.evaluate(f"document.querySelector('#inspector-grid tr[data-index=\"{row}\"]').click()")
    check(tab.wait_for(f"document.getElementById('inspector-status').textContent.startsWith('Particle {row} ')", 10),
          f"a row of the table picks its particle ({row})")
    tab.click("#inspector-toggle")
    check(not visible(tab, "#inspector") and not visible(tab, ".inspector-overlay"), "closed: the panel and the trail are gone")
    check(not tab.problems(), f"no console errors: {tab.problems()}")


def edit(check, base, browser):
    from editor_page import EditorTab  # noqa: E402
    tab = EditorTab(browser, base, "particles01")
    header = "effects/ballistic/ballistic.h"
    tab.replace(header, "  float flightTime;  // 0 at launch, +0.05 every frame\n};",
                "  float flightTime;  // 0 at launch, +0.05 every frame\n  float spin;\n};")
    tab.replace(header, '    PARTICLE_CLOCK(Particle, flightTime, "0.05 a frame"),',
                '    PARTICLE_CLOCK(Particle, flightTime, "0.05 a frame"),\n    PARTICLE_FIELD(Particle, spin, "degrees"),')
    status = tab.run()
    check(tab.running_frames(), f"the edited record compiles and runs ({status!r})")
    tab.click("#inspector-toggle")
    tab.evaluate("inspector.choose(5)")
    shown = tab.wait_for("[...document.querySelectorAll('#inspector-record tbody th')].some(th => th.textContent === 'spin')", 20)
    rows, status = shown_record(tab)
    check(shown and rows[-1] == ["spin", "0"], f"the new field shows in the record, last: {rows[-1:]} ({status!r})")
    check("of 40 bytes" in tab.evaluate("inspector.pool ? `of ${inspector.pool.recordSize} bytes` : ''"),
          "the record is read at its new size, 40 bytes")
    hostile_pools(check, tab)
    crash(check, tab)


# An edit's pool description, changed by one statement (on `view`, the program's own, and `fields`, a
# copy of its table), and the words the inspector says of it: the 40-byte record has 10 fields.
HOSTILE_POOLS = [
    ("view.fieldCount = 20000;", "a table of 20,000 fields is not one the inspector reads"),
    ("static char name[1 << 20]; for (char& c : name) c = 'x'; name[sizeof name - 1] = 0; fields[2].name = name;",
     "field 2's name at address"),  # ... has no end within 256 bytes
    ("fields[3].name = reinterpret_cast<const char*>(0x7ffffff0);", "field 3's name at address 2,147,483,632 is past the module's"),
    ("view.records = reinterpret_cast<const void*>(0x7fff0000);", "the pool's 40,000 bytes at address 2,147,418,112 run past"),
    ("view.count = 0x7fffffff; view.recordSize = 0;", "a count of 2,147,483,647 records is not one the inspector reads"),
    ("fields[3].offset = 4000;", "field 3 (velocityY)'s offset 4,000 is past the 40-byte record"),
]
HOSTILE_NOTES = {1: "has no end within 256 bytes"}


def hostile_pools(check, tab):
    """Each hostile pool description leaves the program running, unblamed, and the inspector saying why."""
    page = "programs/particles01.cpp"
    honest = ".pool = describePool(particles),"
    shown = honest
    for i, (statement, words) in enumerate(HOSTILE_POOLS):
        hostile = ("\n.pool = [] { static RecordField fields[16]; PoolView view = describePool(particles);"
                   " for (int i = 0; i < view.fieldCount; ++i) fields[i] = view.fields[i]; view.fields = fields; "
                   f"{statement} return view; }}(),\n")
        tab.replace(page, shown, hostile)
        shown = hostile
        status = tab.run()
        running = tab.running_frames()
        said = tab.wait_for(f"document.getElementById('inspector-status').textContent.includes({words!r})", 20)
        text = tab.text("#inspector-status")
        also = HOSTILE_NOTES.get(i)
        blamed = tab.visible("#editor-failure") or tab.visible("#study-message")
        tab.click("#inspector-pool-toggle")
        table = tab.evaluate("document.querySelectorAll('#inspector-pool tbody tr').length")
        tab.click("#inspector-pool-toggle")
        check(running and tab.running_frames() and said and (not also or also in text) and tab.visible("#inspector-status")
              and not blamed and table == 0,
              f"{statement!r}: the program runs ({status!r}), unblamed, the pool table empty ({table} rows), "
              f"and the inspector says {text!r}")
    check(not [p for p in tab.problems() if "RangeError" in p or "Uncaught" in p], f"no exceptions: {tab.problems()}")
    tab.replace(page, shown, honest)


CRASH_FRAME = 103  # the frame the crashing edit traps in (at its first particle's step, 1,000 a frame): 102 is lit


def crash(check, tab):
    """An edit that traps in frame K: the page stays at frame K-1, drawn, the timeline, the inspector
    and the draw list working on it; stepping on to K traps again, with the same message."""
    page = "programs/particles01.cpp"
    tab.replace(page, "void stepParticle(ballistic::Particle& p) { ",
                "void stepParticle(ballistic::Particle& p) { static int steps = 0; "
                f"if (++steps == {(CRASH_FRAME - 1) * 1000 + 1}) __builtin_trap(); ")
    kept = CRASH_FRAME - 1
    tab.run()
    stopped = tab.wait_for(f"!document.getElementById('editor-failure').hidden && study.paused && study.frame === {kept}"
                           f" && study.runs[0].state.frame === {kept} && !study.runs[0].state.seeking", 60)
    message = tab.text("#editor-failure-text")
    check(stopped and f"while drawing frame {CRASH_FRAME}" in message,
          f"the edit traps in frame {CRASH_FRAME} and the page stays at frame {kept}: {message!r}")
    readout = [tab.text("#readout-frame"), tab.text("#readout-state"), tab.text("#timeline-end")]
    check(readout == [str(kept), "stopped", str(kept)], f"the readout and the timeline say frame {kept}, stopped: {readout}")
    moment = without_overlays(tab, "#canvas")
    check(moment.lit() > 0, f"frame {kept} is on the canvas ({moment.lit()} lit pixels)")
    check(tab.wait_for("document.getElementById('inspector-status').textContent.startsWith("
                       f"'Particle 5 at frame {kept}: the values frame {kept} was drawn with')", 20)
          and visible(tab, "#inspector-record"), f"the inspector shows the record frame {kept} was drawn with")
    # The timeline: back a frame and a step on draws the same frame again.
    tab.evaluate(f"study.moveTo({kept - 1})")
    tab.evaluate("study.idle()")
    tab.evaluate("study.step()")
    tab.evaluate("study.idle()")
    tab.wait_for(f"study.frame === {kept} && study.runs[0].state.presented === {kept}", 10)
    again = without_overlays(tab, "#canvas")
    check(tab.evaluate("study.frame") == kept and again.differs(moment) == 0,
          f"frame {kept - 1} and a step on: frame {kept} drawn again is the picture kept ({again.differs(moment)} pixels differ)")
    tab.click("#draws-toggle")
    check(tab.wait_for(f"document.getElementById('draws-status').textContent.startsWith('Frame {kept}:')", 30),
          f"the draw list lists frame {kept}: {tab.text('#draws-status')!r}")
    tab.click("#draws-toggle")
    tab.wait_for("!drawList.open", 5)
    # On to frame K: the same failure, the same message, and the page back at frame K-1.
    halts = tab.evaluate("study.runs[0].halts")
    tab.evaluate("study.step()")
    tab.evaluate("study.idle()")
    failed_again = tab.wait_for(f"study.runs[0].halts === {halts + 1} && study.frame === {kept} && "
                                "!study.runs[0].state.seeking && study.runs[0].state.presented === study.frame", 30)
    shown = tab.text("#study-message")
    check(failed_again and visible(tab, "#study-message") and f"while drawing frame {CRASH_FRAME}" in shown
          and tab.text("#editor-failure-text") == message,
          f"a step on to frame {CRASH_FRAME} traps again and says so again: {shown!r}")
    check(without_overlays(tab, "#canvas").differs(moment) == 0, f"and frame {kept} is on the canvas again")
    # Back starts the last program that ran, running.
    tab.click("#editor-restore")
    check(tab.wait_for("study.runs[0].instance && !study.runs[0].halt && !study.paused", 60) and tab.running_frames(),
          "Back to the last program that ran: it runs")


def without_overlays(tab, selector):
    """The element's picture with the inspector's drawings over the canvas hidden."""
    tab.evaluate("document.querySelectorAll('.inspector-overlay').forEach(o => o.style.visibility = 'hidden')")
    picture = tab.shot(selector)
    tab.evaluate("document.querySelectorAll('.inspector-overlay').forEach(o => o.style.visibility = '')")
    return picture


def linked_positions(native):
    """particles05's vertices as it computes them from these records (flight times before the step
    that left them): (velocity t + launch + t²) in x, (velocity t + launch - t²) in y, in float."""
    names = [field["name"] for field in native["fields"]]
    out = []
    for values in native["records"]:
        r = {name: as_float(value) for name, value in zip(names, values)}  # the floats the record holds
        t = r["flightTime"]
        out.append((as_float(r["velocityX"] * t + r["launchX"] + 1.0 * (t * t)),
                    as_float(r["velocityY"] * t + r["launchY"] - 1.0 * (t * t))))
    return out


def draws(check, base, browser, native_build):
    frame = 241
    tab = Tab(browser)
    tab.open(f"{base}particles05.html?frame={frame}")
    tab.wait_for(f"window.study && !study.busy && study.paused && study.frame === {frame}", ARRIVAL_WAIT_S)
    whole = tab.shot("#canvas")
    tab.click("#draws-toggle")
    listed = tab.wait_for(f"document.getElementById('draws-status').textContent.startsWith('Frame {frame}:')", 30)
    rows = tab.evaluate("[...document.querySelectorAll('#draws-list li')].map(li => li.textContent)")
    status = tab.evaluate("document.getElementById('draws-status').textContent")
    check(listed and visible(tab, "#draws-list"), f"the draw list of frame {frame} shows: {status!r}")
    # The program draws its 100 particles as one GL_LINES under its frame's one glBegin.
    check(len(rows) == 1 and rows[0].startswith("GL_LINES · 100 vertices") and "blend GL_SRC_ALPHA, GL_ONE" in rows[0],
          f"one draw, GL_LINES of the pool's 100 vertices, additive blending: {rows}")
    given = tab.evaluate("study.runs[0].instance.draws({ op: 'show', index: 0 }).then(a => "
                         "Array.from({ length: a.kept }, (_, v) => Array.from(a.vertices.subarray(v * 10, v * 10 + 4))))")
    expected = linked_positions(native_pool(native_build, "particles05", frame - 1))
    wrong = [i for i, (position, (x, y)) in enumerate(zip(given, expected)) if position[:4] != [x, y, 0, 1]]
    check(len(given) == 100 and not wrong, f"the vertices are the particles' places at frame {frame}, from the native "
                                           f"records of frame {frame - 1} ({len(wrong)} differ, first {wrong[:3]})")
    tab.evaluate("drawList.choose(0)")
    tab.wait_for("document.getElementById('draws-shown')", 10)
    check(without_overlays(tab, "#canvas").differs(whole) == 0, "the frame drawn up to its last draw is the frame itself")
    check(tab.shot("#draws-overlay").lit() > 0, "the chosen draw's vertices are marked over the canvas")

    # A program of a draw per particle: drawn up to its first, the frame shows far less.
    tab.open(f"{base}particles01.html?frame=101")
    tab.wait_for("window.study && !study.busy && study.paused && study.frame === 101", ARRIVAL_WAIT_S)
    whole = tab.shot("#canvas")
    tab.click("#draws-toggle")
    tab.wait_for("document.getElementById('draws-status').textContent.startsWith('Frame 101: 1,000 draws')", 30)
    tab.evaluate("drawList.choose(0)")
    tab.wait_for("document.getElementById('draws-shown')", 10)
    first = without_overlays(tab, "#canvas")
    check(0 < first.lit() < whole.lit() / 10, f"particles01 drawn up to its first of 1,000 draws: {first.lit()} lit pixels"
                                              f" of the frame's {whole.lit()}")
    tab.click("#draws-toggle")
    tab.wait_for("!drawList.open", 5)
    again = tab.shot("#canvas")
    check(again.differs(whole) == 0 and not visible(tab, "#draws"), "closed: the whole frame again, the list gone")
    check(not tab.problems(), f"no console errors: {tab.problems()}")


def canvas_now(tab):
    return without_overlays(tab, "#canvas")


def probe_frames(tab, pictures):
    """The canvas at the frame the page is on and at each of PROBE_STEPS frames stepped on."""
    pictures.append(canvas_now(tab))
    for step in range(PROBE_STEPS):
        tab.evaluate("study.step()")
        tab.wait_for(f"study.paused && !study.busy && study.frame === {PROBE_FRAME + step + 1}", 30)
        pictures.append(canvas_now(tab))


def instruments(check, base, browser, probe):
    """The instruments' test program in a program's page: its frames with the instruments closed,
    then the same frames again with the draw list and the inspector open."""
    with open(probe, "rb") as file:
        module = base64.b64encode(file.read()).decode()
    tab = Tab(browser)
    tab.open(f"{base}particles01.html?frame=1")
    tab.wait_for("window.study && !study.busy && study.paused && study.frame === 1", ARRIVAL_WAIT_S)
    tab.evaluate(f"""(() => {{ const run = study.runs[0];
        run.program = {{ ...run.program, name: "instruments_probe",
                         wasm: Uint8Array.from(atob("{module}"), c => c.charCodeAt(0)) }};
        study.goTo({PROBE_FRAME}); }})()""")
    arrived = tab.wait_for(f"!study.busy && study.paused && study.frame === {PROBE_FRAME} && "
                           "study.runs[0].instance?.options.name === 'instruments_probe'", ARRIVAL_WAIT_S)
    if not check(arrived, f"the instruments' test program reaches frame {PROBE_FRAME} in the page"):
        return
    closed = []
    probe_frames(tab, closed)
    check(all(picture.lit() > 0 for picture in closed), "its frames draw points: "
          + ", ".join(str(picture.lit()) for picture in closed) + " lit pixels")

    # Back to the first frame; both instruments opened there, then the same steps.
    tab.evaluate(f"study.moveTo({PROBE_FRAME})")
    tab.wait_for(f"study.paused && !study.busy && study.frame === {PROBE_FRAME}", 30)
    tab.click("#draws-toggle")
    listed = tab.wait_for(f"document.getElementById('draws-status').textContent.startsWith('Frame {PROBE_FRAME}:')", 60)
    status = tab.evaluate("document.getElementById('draws-status').textContent")
    rows = tab.evaluate("[...document.querySelectorAll('#draws-list li')].map(li => li.textContent)")
    check(listed and f"1 draw; {PROBE_POINTS:,} vertices, the first {KEPT_VERTICES:,} kept" in status
          and len(rows) == 1 and rows[0].startswith(f"GL_POINTS · {PROBE_POINTS:,} vertices"),
          f"a frame of {PROBE_POINTS:,} points lists its one draw and the vertices it keeps: {status!r}, {rows}")
    tab.click("#inspector-toggle")
    tab.evaluate("inspector.choose(7)")
    check(tab.wait_for(f"document.getElementById('inspector-status').textContent.startsWith('Particle 7 at frame {PROBE_FRAME}')", 60),
          "the inspector shows particle 7 of the test program")
    opened = []
    probe_frames(tab, opened)
    differing = [(PROBE_FRAME + i, a.differs(b)) for i, (a, b) in enumerate(zip(closed, opened)) if a.differs(b)]
    check(len(opened) == len(closed) and not differing,
          f"frames {PROBE_FRAME} to {PROBE_FRAME + PROBE_STEPS} with the draw list and the inspector open are the frames "
          f"drawn with them closed (frame, pixels differing: {differing})")
    check(tab.evaluate(f"document.getElementById('draws-status').textContent.startsWith('Frame {PROBE_FRAME + PROBE_STEPS}:')"),
          "the list follows the steps")

    # The draw's vertices past the list's bound are counted, not kept.
    tab.evaluate("drawList.choose(0)")
    tab.wait_for("document.getElementById('draws-shown')", 30)
    detail = tab.evaluate("document.getElementById('draws-detail').textContent")
    check(f"and {PROBE_POINTS - 64:,} more" in detail and f"only {KEPT_VERTICES:,} of this draw's are kept" in detail,
          f"the chosen draw says how many of its vertices are listed and kept: {detail[-160:]!r}")
    check(canvas_now(tab).differs(opened[-1]) == 0, "drawn up to its one draw, the frame is the frame itself")

    # A frame of more draws than the list keeps: the rows in sight only, and the last kept reached.
    many = PROBE_FRAME + PROBE_STEPS + 1
    tab.evaluate("study.step()")
    listed = tab.wait_for(f"document.getElementById('draws-status').textContent.startsWith('Frame {many}:')", 60)
    status = tab.evaluate("document.getElementById('draws-status').textContent")
    check(listed and status.startswith(f"Frame {many}: {PROBE_PAIRS:,} draws (the first {KEPT_DRAWS:,} listed, and "
                                       f"{PROBE_PAIRS - KEPT_DRAWS:,} more)"),
          f"a frame of {PROBE_PAIRS:,} glBegin/glEnd pairs says how many it lists: {status!r}")
    whole = canvas_now(tab)
    tab.evaluate("(box => { box.scrollTop = box.scrollHeight; box.dispatchEvent(new Event('scroll')); })"
                 "(document.getElementById('draws-list'))")
    tab.wait_for("document.querySelector('#draws-list li:last-child')?.dataset.index === String(" f"{KEPT_DRAWS - 1})", 10)
    rows = tab.evaluate("[...document.querySelectorAll('#draws-list li')].map(li => [Number(li.dataset.index), li.textContent])")
    last = rows[-1] if rows else None
    check(0 < len(rows) < 100 and visible(tab, f"#draws-list li[data-index='{KEPT_DRAWS - 1}']")
          and last[1].startswith("GL_POINTS · 4 vertices"),
          f"scrolled to its end, the list shows its last rows, up to draw {KEPT_DRAWS - 1}: {len(rows)} rows made, last {last}")
    tab.evaluate(f"drawList.choose({KEPT_DRAWS - 2})")
    tab.wait_for(f"document.getElementById('draws-shown')?.textContent.includes('up to draw {KEPT_DRAWS - 2} ')", 30)
    tab.evaluate("document.getElementById('draws-list').focus()")
    for kind in ("keyDown", "keyUp"):
        tab.page.send("Input.dispatchKeyEvent", {"type": kind, "key": "ArrowDown", "code": "ArrowDown",
                                                 "windowsVirtualKeyCode": 40})
    shown = tab.wait_for(f"document.getElementById('draws-shown')?.textContent.startsWith("
                         f"'Frame {many} drawn up to draw {KEPT_DRAWS - 1} of {PROBE_PAIRS - 1}')", 30)
    upto = canvas_now(tab)
    check(shown and 0 < upto.lit() < whole.lit() and upto.differs(whole) > 0,
          f"the arrow key goes on to draw {KEPT_DRAWS - 1}, the frame drawn up to it: {upto.lit()} lit pixels of the"
          f" frame's {whole.lit()}")

    # Closed, the program runs on.
    tab.click("#draws-toggle")
    tab.click("#inspector-toggle")
    tab.evaluate("study.resume()")
    running = tab.wait_for(f"!study.paused && study.frame > {PROBE_FRAME + PROBE_STEPS + 20} && !study.runs[0].failed", 60)
    check(running, f"the program runs on at frame {tab.evaluate('study.frame')} ({tab.evaluate('study.runs[0].failed')})")
    # Half a million points a frame make the browser's GL driver note its own performance; those
    # notes are the driver's, not the page's.
    problems = [problem for problem in tab.problems() if "GL Driver Message (OpenGL, Performance" not in problem]
    check(not problems, f"no console errors: {problems}")
    tab.page.send("Page.close")


CASES = ("records", "pick", "draws", "edit")


def run_case(session, native_build, probe, case):
    check = Checks(f"inspector {case}", name_each=True)
    with session.case() as (base, browser):
        if case == "records":
            records(check, base, browser, native_build)
        elif case == "pick":
            pick(check, base, browser, native_build)
        elif case == "draws":
            draws(check, base, browser, native_build)
            instruments(check, base, browser, probe)
        else:
            edit(check, base, browser)
    return check.result()


def main():
    site, native_build, probe, cases = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    if not cases or any(case not in CASES for case in cases):
        raise SystemExit(f"the cases: {' '.join(CASES)}")
    with Session(site) as session:
        return run_cases([(f"inspector {case}", functools.partial(run_case, session, native_build, probe, case))
                          for case in cases])


if __name__ == "__main__":
    sys.exit(main())
