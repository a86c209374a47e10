"""Browser test of the site's index page, in headless Chromium on a site server of its own.

usage: index_test.py <site-dir>

Checks that the index lists every program once, with its description, a picture that loads and a
link to its page; that every link and picture of the index and of each program's page (the
source file, the way back) answers; that the index starts no WebGL context; and that the server
refuses what lies outside the site.
"""

import os
import sys
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import chromium  # noqa: E402
from checklist import Checks  # noqa: E402
from programs import PROGRAMS  # noqa: E402
from site_server import SiteServer  # noqa: E402

# Every link and picture of the page, resolved to absolute addresses, and whether each picture
# decoded; and how many canvases have a WebGL context.
PAGE_CONTENTS = """(() => ({
  links: Array.from(document.querySelectorAll("a[href]"), (a) => a.href),
  pictures: Array.from(document.images, (img) => ({
    src: img.src, alt: img.alt, loaded: img.complete && img.naturalWidth > 0 })),
  cards: Array.from(document.querySelectorAll(".programs li"), (li) => li.textContent.trim()),
}))()"""

# Requests the server must refuse: a way out of the site, written several ways, and a directory.
OUTSIDE = ["../CMakeCache.txt", "..%2fCMakeCache.txt", "%2e%2e/%2e%2e/etc/passwd", "gallery/"]

check = Checks()




def status(url):
    """The HTTP status the site server answers a GET of url with."""
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            response.read()
            return response.status
    except urllib.error.HTTPError as error:
        return error.code


def main():
    site = sys.argv[1]
    with SiteServer(site) as url, chromium.Browser() as browser:
        page = browser.new_page(1200, 900)
        page.goto(url + "index.html")
        # Pictures lower down load lazily: scroll through the page so every one is fetched.
        page.evaluate(
            "new Promise((done) => { window.scrollTo(0, document.body.scrollHeight);"
            " setTimeout(done, 300); })"
        )
        page.wait_for("Array.from(document.images).every((img) => img.complete)", 10)
        index = page.evaluate(PAGE_CONTENTS)

        for name, description, *_ in PROGRAMS:
            card = [text for text in index["cards"] if text.startswith(name)]
            check(len(card) == 1 and description in card[0], f"index: one card for {name} with its description")
            check(f"{url}{name}.html" in index["links"], f"index: links to {name}.html")
            picture = [p for p in index["pictures"] if p["src"] == f"{url}gallery/{name}.png"]
            check(len(picture) == 1 and picture[0]["loaded"], f"index: the picture of {name} loads")
        check(len(index["cards"]) == len(PROGRAMS), f"index: {len(PROGRAMS)} cards (got {len(index['cards'])})")
        said = page.evaluate("document.querySelector('header').innerText")
        check("Every program can be changed and run in its own page" in said,
              f"index: says that every program can be changed in its page: {said[:160]!r}")
        contexts = page.evaluate(
            "Array.from(document.querySelectorAll('canvas')).filter((c) => c.getContext('webgl')).length"
        )
        check(contexts == 0, f"index: starts no WebGL context (got {contexts})")

        targets = set(index["links"])
        for number, (name, *_) in enumerate(PROGRAMS):
            program_page = browser.new_page()
            program_page.goto(f"{url}{name}.html")
            links = program_page.evaluate(PAGE_CONTENTS)["links"]
            # The note on the frame's words of its page of choices: open on the first page a
            # reader meets, folded on the next.
            terms = program_page.evaluate("(() => { const d = document.querySelector('details.terms');"
                                          " return d && [d.open, d.querySelector('dl').textContent]; })()")
            check(terms and terms[0] == (number == 0) and "Batching::" in terms[1] and "RenderState::" in terms[1],
                  f"{name}.html: the note on its words, {'open' if number == 0 else 'folded'}: {terms}")
            check(f"{url}index.html" in links, f"{name}.html: links back to the index")
            check(f"{url}source/programs/{name}.cpp" in links, f"{name}.html: links to programs/{name}.cpp")
            targets.update(links)
            program_page.send("Page.close")
        for target in sorted(targets):
            code = status(target)
            check(code == 200, f"link {target[len(url) - 1:]} answers 200 (got {code})")
        for name, *_ in PROGRAMS:
            # The program page's own downloads, which the links above do not name.
            check(status(f"{url}{name}.wasm") == 200, f"{name}.wasm is served")
        for shared in ("study/program_page.js", "runtime/worker.js", "build/manifest.json"):
            check(status(url + shared) == 200, f"{shared} is served")

        for path in OUTSIDE:
            code = status(url + path)
            # Our server answers 404 to each; a web host may refuse with another 4xx (nginx: 400, 403).
            refused = 400 <= code < 500 if os.environ.get("PARTICLES_SITE_SERVER") == "nginx" else code == 404
            check(refused, f"the server refuses /{path} (got {code})")
        errors = [f"{level}: {text}" for level, text in page.console if level in ("error", "warning", "exception")]
        check(not errors, "index: no console errors or warnings" + (": " + " | ".join(errors[:5]) if errors else ""))

    return check.result("index")


if __name__ == "__main__":
    sys.exit(main())
