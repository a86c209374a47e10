"""The study side of the site: the controls and highlighted sources of each program's page, the
compare page with the differing lines of two pages of choices, and the index's compare links.

Everything a page shows is written when the site is built (web/build_site.py calls in here): the
sources are highlighted by Pygments and the differences found by difflib, so the pages load no
script library at run time.
"""

import difflib
import html
import json
import os
import re
import shutil
import string
import sys

from pygments import highlight
from pygments.formatters import HtmlFormatter
from pygments.lexers import CppLexer

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STUDY = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from programs import PROGRAMS  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "web"))
from facts import SPEEDS, STEP_MS  # noqa: E402

SOURCE_STYLE = "monokai"  # Pygments' colours for the sources: dark, like the rest of the site
CONTEXT_LINES = 3  # unchanged lines shown around each difference, as `diff -u` does
FRACTIONS = {0.25: "¼", 0.5: "½"}  # how a speed below 1 is labelled

TIMED_KIND = "timed: speed sets how fast the clock it reads runs"
FIXED_KIND = "fixed step: speed sets the frames drawn each display refresh"


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def program_facts(files_of):
    """Every program's name, description, files and kind, from its page of choices; `files_of`
    gives the files of our tree each program is compiled from (web/build_site.py)."""
    facts = []
    for name, what, *_ in PROGRAMS:
        source = read(f"programs/{name}.cpp")
        header = re.search(r'#include "(effects/[^"]+)\.h"', source).group(1)
        facts.append(
            {
                "name": name,
                "what": what,
                "file": f"programs/{name}.cpp",
                "family": header,
                "files": files_of[name],
                "timed": ".takeFrameTime" in source,
            }
        )
    for fact in facts:
        fact["kind"] = "timed" if fact["timed"] else "fixed step"
    return facts


def nearest_sibling(facts, name):
    """The program next to `name` in its family: pairs in order (03-04, 05-06, 08-09, 10-11 ...),
    the last of a family of odd size with the one before it."""
    family_of = {f["name"]: f["family"] for f in facts}
    family = [f["name"] for f in facts if f["family"] == family_of[name]]
    i = family.index(name)
    if len(family) == 1:
        return name
    partner = i + 1 if i % 2 == 0 else i - 1
    return family[partner if partner < len(family) else i - 1]


def highlighted(path):
    """The file's text as Pygments HTML, each line with an anchor `<path>-<line>`."""
    anchor = re.sub(r"[^A-Za-z0-9]+", "-", path)
    return highlight(read(path), CppLexer(), HtmlFormatter(lineanchors=anchor, wrapcode=True))


def differences(facts):
    """difflib's grouped opcodes for every ordered pair: the lines that differ and their context."""
    lines = {f["name"]: read(f["file"]).splitlines() for f in facts}
    found = {}
    for a in facts:
        for b in facts:
            old, new = lines[a["name"]], lines[b["name"]]
            matcher = difflib.SequenceMatcher(None, old, new, autojunk=False)
            found[f'{a["name"]} {b["name"]}'] = [] if old == new else list(matcher.get_grouped_opcodes(CONTEXT_LINES))
    return lines, found


def config_block(data):
    """A JSON block a page's script reads; `<` is escaped so no text can close the element."""
    text = json.dumps(data, ensure_ascii=False, separators=(",", ":")).replace("<", "\\u003c")
    return f'<script type="application/json" id="study-config">{text}</script>'


def controls_html():
    speeds = "".join(
        f'<button type="button" data-speed="{speed:g}" aria-pressed="{str(speed == 1).lower()}"'
        f' aria-label="speed {speed:g}">{FRACTIONS.get(speed, f"{speed:g}")}</button>'
        for speed in SPEEDS
    )
    return f"""<div class="study-controls" role="toolbar" aria-label="Playback">
  <button type="button" id="study-pause" aria-pressed="false">Pause</button>
  <button type="button" id="study-back" title="Key: ,">Step back</button>
  <button type="button" id="study-step" title="Key: .">Step one frame</button>
  <button type="button" id="study-restart">Restart</button>
  <span class="study-speeds" role="group" aria-label="Speed">Speed {speeds}</span>
  <button type="button" id="study-link">Link to this frame</button>
</div>
<div class="study-timeline"><input type="range" id="study-timeline" min="1" max="1" value="1" step="1"
  aria-label="Timeline: the frame shown" title="Keys: , and . (Shift: 10 frames), Home">
  <span class="timeline-end">of <output id="timeline-end">1</output></span></div>
<p class="study-readout">frame <output id="readout-frame">0</output> ·
  <output id="readout-fps">0</output> <span id="readout-fps-unit">frames/s</span> · <output id="readout-ms">–</output> ms of work a frame ·
  <output id="readout-state">starting…</output></p>
<p id="study-link-out" hidden><a href=""></a> <span id="study-link-note"></span></p>
<p id="study-message" role="status" hidden></p>
<p class="study-keys">Keys: <kbd>Space</kbd> pauses and resumes, <kbd>.</kbd> steps one frame on and <kbd>,</kbd> one
  back (with <kbd>Shift</kbd>, 10 frames), <kbd>Home</kbd> goes to frame 1. The timeline goes to any frame seen so far,
  paused. A link to a frame replays that many frames on a fixed step ({STEP_MS} ms of clock a frame, as the gallery's pictures)
  and pauses there; a timed program's link carries the clock its run read instead, so it shows the same picture. Frames are counted the same way everywhere: the timeline, a link to a frame, the editor's compare and
  the gallery's pictures all number the frames a program has drawn since it started, its first frame being frame 1.</p>"""


def source_title(fact, path):
    if path == fact["file"]:
        return "Page of choices"
    if path.endswith(".h"):
        return "Included"
    return "Compiled with it"


# What our name for a program's own file means, said where a reader meets it.
PAGE_OF_CHOICES = ("A page of choices is a program's own file: its pool, effect, render state, projection, "
                   "rotation and primitive; the shared frame and the effect do the rest.")


def source_panel(fact):
    """Every file of ours the program's choices and its effect are compiled from: its page of
    choices, each header that includes, and its effect's units."""
    parts = []
    for path in fact["files"]:
        parts.append(
            (f'<p class="facts">{PAGE_OF_CHOICES}</p>\n' if path == fact["file"] else "")
            + f'<h2>{source_title(fact, path)}: <a href="source/{html.escape(path)}">{html.escape(path)}</a></h2>\n'
            + f'<div class="study-source" data-file="{html.escape(path)}">{highlighted(path)}</div>'
        )
    return "\n".join(parts)


def script_facts(fact):
    """What a page's script needs of a program."""
    return {k: fact[k] for k in ("name", "what", "timed", "kind", "file")} | {
        "wasm": f'{fact["name"]}.wasm',
    }


def compare_href(facts, name):
    return f"compare.html?a={name}&amp;b={nearest_sibling(facts, name)}"


# The frame's words a page of choices is written in, explained where a reader first meets them.
TERM_ENUMS = ("RenderState", "Batching")


def frame_terms():
    """{term: what it means} for the render states, projections and batchings of frame/frame.h,
    from the frame's own comments on them."""
    header = read("frame/frame.h")
    terms = {}
    for enum in TERM_ENUMS:
        found = re.search(r"// ([^\n]+)\nenum class " + enum + r" \{\n(.*?)\n\};", header, re.S)
        what = re.sub(r"\s*\(\w+\)\.$|\.$", "", found.group(1))
        for name, says in re.findall(r"^\s*(\w+),\s*// (.+)$", found.group(2), re.M):
            terms[f"{enum}::{name}"] = f"{what[0].lower()}{what[1:]}: {says}"
    for name, fov, far, says in re.findall(r"constexpr Projection (k\w+)\{([\d.]+), ([\d.]+)\};\s*// (.+)", header):
        terms[name] = (f"the perspective projection: a {float(fov):g}° vertical field of view, the far plane at "
                       f"{float(far):g} ({says})")
    return terms


def terms_html(fact):
    """A short note on each of the frame's words the program's page of choices uses, in its order."""
    source = read(fact["file"])
    used = sorted(((source.find(term), term, says) for term, says in frame_terms().items()
                   if re.search(re.escape(term) + r"\b", source)), key=lambda t: t[0])
    if not used:
        return ""
    rows = "".join(f"<dt><code>{html.escape(term)}</code></dt><dd>{html.escape(says)}</dd>" for _, term, says in used)
    return (f'<details class="terms" open><summary>What its choices mean</summary>'
            f'<dl>{rows}</dl></details>')


def program_fields(facts, fact):
    """The study parts of a program's page (web/page/program.html), as HTML."""
    return {
        "study_kind": html.escape(TIMED_KIND if fact["timed"] else FIXED_KIND),
        "study_controls": controls_html(),
        "study_sources": source_panel(fact),
        "study_terms": terms_html(fact),
        "study_config": config_block({"programs": [script_facts(fact)]}),
        "compare_href": compare_href(facts, fact["name"]),
        "sibling": nearest_sibling(facts, fact["name"]),
    }


def pick_form(facts, a="", b=""):
    """Two lists of programs and a button: any pair, by an ordinary GET of compare.html."""
    a, b = a or facts[0]["name"], b or facts[1]["name"]  # two programs, never one against itself

    def select(key, chosen):
        options = "".join(
            f'<option value="{f["name"]}"{" selected" if f["name"] == chosen else ""}>{f["name"]}</option>' for f in facts
        )
        return f'<label>{key} <select name="{key}">{options}</select></label>'

    return f"""<form class="study-pick" action="compare.html" method="get">
  {select("a", a)} {select("b", b)} <button type="submit">Compare</button>
</form>"""


def write_pairs(site, facts):
    """study/pairs/<a>-<b>.json for every ordered pair: the two pages of choices as lines and the
    groups of lines that differ. The compare page fetches the one pair it shows."""
    lines, found = differences(facts)
    os.makedirs(os.path.join(site, "study", "pairs"), exist_ok=True)
    for key, groups in found.items():
        a, b = key.split(" ")
        with open(os.path.join(site, "study", "pairs", f"{a}-{b}.json"), "w", encoding="utf-8") as f:
            json.dump({"a": lines[a], "b": lines[b], "groups": groups}, f, separators=(",", ":"))


def compare_page(facts):
    """compare.html from its template (web/page/compare.html): the pair comes from the link."""
    with open(os.path.join(ROOT, "web", "page", "compare.html"), encoding="utf-8") as f:
        page = string.Template(f.read())
    return page.substitute(
        pick=pick_form(facts, facts[2]["name"], facts[3]["name"]),
        study_controls=controls_html(),
        page_of_choices=PAGE_OF_CHOICES,
        study_config=config_block({"programs": [script_facts(f) for f in facts]}),
    )


def index_fields(facts, name):
    """The study parts of a program's card on the index (web/page/card.html)."""
    return {"compare_href": compare_href(facts, name), "sibling": nearest_sibling(facts, name)}


def style_sheet():
    with open(os.path.join(STUDY, "study.css"), encoding="utf-8") as f:
        own = f.read()
    return own + "\n/* Source highlighting (a dark Pygments style) */\n" + HtmlFormatter(style=SOURCE_STYLE).get_style_defs(".highlight")


def write(site, facts):
    """The study files of the site: style sheet, sources and the compare page (the scripts are
    bundled by web/bundle.mjs)."""
    os.makedirs(os.path.join(site, "study"), exist_ok=True)
    with open(os.path.join(site, "study", "study.css"), "w", encoding="utf-8") as f:
        f.write(style_sheet())
    for fact in facts:
        for path in fact["files"]:
            os.makedirs(os.path.join(site, "source", os.path.dirname(path)), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, path), os.path.join(site, "source", path))
    with open(os.path.join(site, "compare.html"), "w", encoding="utf-8") as f:
        f.write(compare_page(facts))
    write_pairs(site, facts)
