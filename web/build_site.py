"""Builds the static site: the index, one page per program, and everything they load.

usage: build_site.py <programs-dir> <site-dir>
       build_site.py --runtime <dir>      only the page runtime, into <dir>/runtime/

<programs-dir> holds the web build's particlesNN.wasm. The site needs nothing
but a static file server: the pages, the study scripts, the style sheets, the programs, the gallery's
pictures and each program's source file are all copied in.
"""

import html
import os
import shutil
import string
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # the project's root
sys.path.insert(0, os.path.join(ROOT, "tools"))
from programs import PROGRAMS  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "web", "study"))
import study_site  # noqa: E402

PAGE_DIR = os.path.join(ROOT, "web", "page")  # the page templates and the style sheet
RUNTIME_DIR = os.path.join(ROOT, "web", "runtime")  # the page runtime's JavaScript
GALLERY_DIR = os.path.join(ROOT, "docs", "gallery")  # each program's picture, shown on the index


def template(name):
    with open(os.path.join(PAGE_DIR, name), encoding="utf-8") as file:
        return string.Template(file.read())


def fields(row):
    """The text a page or card shows of one program, escaped for HTML."""
    name, description, pool, primitive = row[:4]
    return {
        "name": name,
        "description": html.escape(description),
        "pool": f"{pool:,}",
        "primitive": html.escape(primitive),
        "source": f"source/programs/{name}.cpp",
        "source_name": f"programs/{name}.cpp",
    }


def copy(source, site, target):
    path = os.path.join(site, target)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(source, path)


def write(site, target, text):
    with open(os.path.join(site, target), "w", encoding="utf-8") as file:
        file.write(text)


def build(programs_dir, site):
    os.makedirs(site, exist_ok=True)
    page, card, index = template("program.html"), template("card.html"), template("index.html")
    facts = {fact["name"]: fact for fact in study_site.program_facts()}
    study_site.write(site, list(facts.values()))

    for row in PROGRAMS:
        name = row[0]
        copy(os.path.join(programs_dir, name + ".wasm"), site, name + ".wasm")
        copy(os.path.join(GALLERY_DIR, name + ".png"), site, f"gallery/{name}.png")
        copy(os.path.join(ROOT, "programs", name + ".cpp"), site, f"source/programs/{name}.cpp")
        study = study_site.program_fields(list(facts.values()), facts[name])
        write(site, name + ".html", page.substitute(fields(row) | study))

    cards = "".join(
        card.substitute(fields(row) | study_site.index_fields(list(facts.values()), row[0])) for row in PROGRAMS
    )
    pick = study_site.pick_form(list(facts.values()))
    write(site, "index.html", index.substitute(programs=cards.rstrip("\n"), pick=pick))
    copy(os.path.join(PAGE_DIR, "style.css"), site, "style.css")
    runtime(site)


def runtime(site):
    """The page runtime, shared by every page: the host module as it is, the worker bundled with
    its WASI shim from web/node_modules by esbuild."""
    for name in ("host.mjs", "single.mjs"):
        copy(os.path.join(RUNTIME_DIR, name), site, f"runtime/{name}")
    esbuild = os.path.join(ROOT, "web", "node_modules", "esbuild", "bin", "esbuild")
    subprocess.run([esbuild, os.path.join(RUNTIME_DIR, "worker.mjs"), "--bundle", "--format=esm", "--minify",
                    "--log-level=warning", "--outfile=" + os.path.join(site, "runtime", "worker.js")], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if sys.argv[1] == "--runtime":
        runtime(sys.argv[2])
    else:
        build(sys.argv[1], sys.argv[2])
