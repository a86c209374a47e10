"""Builds the static site: the index, one page per program, and everything they load.

usage: build_site.py <programs-dir> <site-dir>
       build_site.py --runtime <dir>      only the page runtime, into <dir>/runtime/

<programs-dir> holds the web build's particlesNN.wasm. The site needs nothing
but a static file server: the pages, the style sheets, the programs, the gallery's pictures and
each program's source file are copied in, and every script is bundled by web/bundle.mjs.
"""

import html
import json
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

sys.path.insert(0, os.path.join(ROOT, "web"))
from facts import WINDOW  # noqa: E402

PAGE_DIR = os.path.join(ROOT, "web", "page")  # the page templates and the style sheet
BUNDLE = os.path.join(ROOT, "web", "bundle.mjs")  # every script of the site, in one esbuild run
GALLERY_DIR = os.path.join(ROOT, "docs", "gallery")  # each program's picture, shown on the index
EMBED_DIR = os.path.join(ROOT, "web", "embed")  # the page to embed a program in another page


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
        "window_width": WINDOW[0],
        "window_height": WINDOW[1],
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
    document = manifest(programs_dir, site)
    facts = {fact["name"]: fact for fact in study_site.program_facts(program_files(document))}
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
    embed(site, list(facts.values()))
    gif(site)
    bundle(site)


def embed(site, facts):
    """embed.html, which shows any program named in its address, and its script and style sheet."""
    with open(os.path.join(EMBED_DIR, "embed.html"), encoding="utf-8") as file:
        page = string.Template(file.read())
    config = study_site.config_block({"programs": [study_site.script_facts(fact) for fact in facts]})
    write(site, "embed.html", page.substitute(config=config))
    copy(os.path.join(EMBED_DIR, "embed.css"), site, "embed/embed.css")


SOURCE_ROOT, BUILD_ROOT = "/src/", "/build/"  # the trees as the compiler sees them (web/toolchain/clang.mjs)
# What a compile's arguments name besides the flags: its object, its source.
UNIT_ARGUMENTS = ("-o", "-c")


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def served(virtual):
    """Where the site serves a file the compiler saw at `virtual`."""
    if virtual.startswith(SOURCE_ROOT):
        return "source/" + virtual[len(SOURCE_ROOT):]
    return "build/" + virtual[len(BUILD_ROOT):]


def manifest(programs_dir, site):
    """build/manifest.json: how every program was compiled and linked, from the very files served,
    so that a page can build it again (see docs/web.md). Each program's objects and every file its
    units read are copied into the site; every unit must have been compiled with the same flags."""
    build_dir = os.path.dirname(os.path.abspath(programs_dir))
    files, objects, flags, programs, includes = {}, {}, None, {}, {}
    for row in PROGRAMS:
        name = row[0]
        link = read_json(os.path.join(programs_dir, name + ".wasm.command.json"))["arguments"]
        units = []
        for argument in link:
            if not argument.startswith(BUILD_ROOT) or not argument.endswith(".obj") or argument in objects:
                if argument in objects:
                    units.append(objects[argument]["unit"])
                continue
            host = os.path.join(build_dir, argument[len(BUILD_ROOT):])
            compile_ = read_json(host + ".command.json")
            arguments = compile_["arguments"]
            source = arguments[arguments.index("-c") + 1]
            unit_flags = [a for i, a in enumerate(arguments)
                          if a not in UNIT_ARGUMENTS and arguments[i - 1] not in UNIT_ARGUMENTS]
            if flags is None:
                flags = unit_flags
            elif unit_flags != flags:
                sys.exit(f"build_site.py: {source} was compiled with other flags than the rest: {unit_flags}")
            for virtual in compile_["inputs"]:
                files[virtual] = served(virtual)
            includes[source[len(SOURCE_ROOT):]] = [v[len(SOURCE_ROOT):] for v in compile_["inputs"] if v.startswith(SOURCE_ROOT)]
            objects[argument] = {"unit": source[len(SOURCE_ROOT):], "url": served(argument)}
            copy(host, site, served(argument))
            units.append(source[len(SOURCE_ROOT):])
        programs[name] = {"units": list(dict.fromkeys(units)), "link": link, "wasm": name + ".wasm"}
    for virtual, url in files.items():
        local = virtual[len(SOURCE_ROOT):] if virtual.startswith(SOURCE_ROOT) else None
        copy(os.path.join(ROOT, local) if local else os.path.join(build_dir, virtual[len(BUILD_ROOT):]), site, url)
    version = read_json(os.path.join(ROOT, "web", "node_modules", "@yowasp", "clang", "package.json"))["version"]
    document = {
        "compiler": {"package": "@yowasp/clang", "version": version, "tool": "clang++"},
        "roots": {"source": SOURCE_ROOT.rstrip("/"), "build": BUILD_ROOT.rstrip("/")},
        "compile": {"flags": flags, "unit": ["-o", "<object>", "-c", "<source>"]},
        "objects": objects,
        "files": dict(sorted(files.items())),
        "includes": includes,
        "programs": programs,
    }
    os.makedirs(os.path.join(site, "build"), exist_ok=True)
    write(site, "build/manifest.json", json.dumps(document, indent=1) + "\n")
    return document


def program_files(document):
    """{program: the files of our tree its page shows}: its page of choices, every header of ours
    that unit includes, and the units of its effect (from the manifest, so none is guessed)."""
    result = {}
    for name, entry in document["programs"].items():
        unit = f"programs/{name}.cpp"
        headers = [path for path in document["includes"][unit] if path != unit]
        effects = [path for path in entry["units"] if path.startswith("effects/")]
        result[name] = [unit, *headers, *effects]
    return result


def gif(site):
    """The licence of the GIF export's encoder (gifenc, bundled into the page's scripts)."""
    copy(os.path.join(ROOT, "web", "node_modules", "gifenc", "LICENSE.md"), site, "gif/gifenc.LICENSE.md")


def node():
    return os.environ.get("PARTICLES_NODE") or shutil.which("node") or sys.exit("build_site.py: no node on PATH")


def bundle(site):
    """Every page's scripts, the editor and the workers (web/bundle.mjs)."""
    subprocess.run([node(), BUNDLE, site], check=True)


def runtime(site):
    """The page runtime alone, for a page with one program and nothing else (web/runtime/single.mjs)."""
    subprocess.run([node(), BUNDLE, "--runtime", site], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if sys.argv[1] == "--runtime":
        runtime(sys.argv[2])
    else:
        build(sys.argv[1], sys.argv[2])
