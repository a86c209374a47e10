"""The README's pictures of the study pages: a program page paused on a frame with its controls and
sources, a compare page, and a program page with its editor open, taken in headless Chromium from
the built site.

usage: screenshots.py [--build DIR] [--out DIR]    (writes study-program.png, study-compare.png,
                                                    study-editor.png)
"""

import argparse
import base64
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
import chromium  # noqa: E402
from site_server import SiteServer  # noqa: E402

# picture file, the tab's viewport (CSS pixels: the picture's size), page, what is done before the
# picture is taken, and what is true once the page is ready for it
SHOTS = [
    ("study-program.png", (1280, 860), "particles08.html?frame=FRAME", "document.getElementById('study-link').click()",
     "true"),
    ("study-compare.png", (1280, 1240), "compare.html?a=particles03&b=particles04&frame=420", "", "true"),
    ("study-editor.png", (1280, 900), "particles01.html?frame=101", "document.getElementById('editor-open').click()",
     "document.querySelector('#editor .cm-editor') !== null"),
]
READY_SECONDS = 30  # seconds a page may take to be ready for its picture (the editor loads when opened)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    parser.add_argument("--frame", type=int, default=590, help="the program page's frame")
    args = parser.parse_args()
    with SiteServer(os.path.join(args.build, "site")) as url, chromium.Browser() as browser:
        for name, window, link, action, ready in SHOTS:
            link = link.replace("FRAME", str(args.frame))
            page = browser.new_page(*window)
            page.goto(url + link)
            if not page.wait_for("window.study && study.arrival", 60):
                sys.exit(f"{link}: did not arrive at its frame")
            if action:
                page.evaluate(action)
            if not page.wait_for(ready, READY_SECONDS):
                sys.exit(f"{link}: not ready for its picture")
            page.pump(0.5)
            shot = page.send("Page.captureScreenshot", {"format": "png"})
            with open(os.path.join(args.out, name), "wb") as file:
                file.write(base64.b64decode(shot["data"]))
            page.send("Page.close")
            print("wrote", os.path.join(args.out, name))


if __name__ == "__main__":
    main()
