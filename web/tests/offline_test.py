"""Browser test of what the site's service worker keeps: the compiler on a return visit, and the
pages already opened once the server is gone. The published site under nginx at /particles/, whose
access log says what went over the network.

usage: offline_test.py <published-dir>

Checks that a first visit's Run fetches the compiler once, that a second page's editor starts the
kept compiler before its Run without a word on screen, that a second page's first Run and a
return visit's (the browser restarted on the same profile) fetch none of it and run the edit, and
that with the server stopped both pages opened before still load, draw, and compile and run an
edit.
"""

import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(WEB, "editor", "tests"))
sys.path.insert(0, os.path.join(WEB, "study", "tests"))
sys.path.insert(0, os.path.join(WEB, "browser"))
from checks import wait_lit  # noqa: E402
from editor_page import EditorTab, chromium  # noqa: E402
from nginx_server import NginxServer  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(WEB), "tools"))
from checklist import Checks  # noqa: E402

COMPILER = "/editor/clang/"  # where the site serves the compiler
CONTROL_WAIT_S = 30  # seconds the service worker may take to take charge of a first page
WARM_WAIT_S = 120  # seconds the kept compiler may take to start and build a page's program once
COUNT = re.compile(r"kParticleCount = \d+;")  # what each Run changes: the pool's size

check = Checks()


def compiler_bytes(server, since):
    """Body bytes nginx sent of the compiler's files since entry `since` of its log; and the log's length."""
    log = server.access_log()
    return sum(body for path, _, _, body, _ in log[since:] if COMPILER in path), len(log)


def run_edit(tab, program, count):
    """Sets the pool of `program`'s page of choices to `count` and runs it: whether the edit runs
    and the canvas draws frames of it."""
    path = f"programs/{program}.cpp"
    old = COUNT.search(tab.source(path)).group(0)
    tab.replace(path, old, f"kParticleCount = {count};")
    status = tab.run()
    return "Running your edit" in status and bool(tab.running_frames()), status


def main():
    published = sys.argv[1]
    profile = tempfile.mkdtemp(prefix="offline-test-profile-")
    server = NginxServer(published)
    base = server.__enter__()
    try:
        with chromium.Browser(profile=profile) as browser:
            first = EditorTab(browser, base, "particles01")
            check(first.wait_for("navigator.serviceWorker.controller !== null", CONTROL_WAIT_S),
                  "the service worker takes charge of the first page")
            _, start = compiler_bytes(server, 0)
            ran, status = run_edit(first, "particles01", 900)
            sent, start = compiler_bytes(server, start)
            check(ran and sent > 0, f"the first Run fetches the compiler ({sent:,} bytes) and runs the edit ({status!r})")
            second = EditorTab(browser, base, "particles05")
            said = second.text("#editor-status")
            # With the compiler kept, the opened editor starts it at once, unseen, for the first Run.
            warmed = second.wait_for("sourceEditor.warmedUp", WARM_WAIT_S)
            shown = [said, second.text("#editor-status"), second.visible("#editor-progress")]
            check(warmed and shown == [said, said, False],
                  f"a second page's editor starts the kept compiler before Run, saying nothing of it ({shown})")
            ran, status = run_edit(second, "particles05", 90)
            sent, start = compiler_bytes(server, start)
            check(ran and sent == 0, f"a second page's first Run fetches none of it ({sent:,} bytes) and runs ({status!r})")

        with chromium.Browser(profile=profile) as browser:
            again = EditorTab(browser, base, "particles01")
            ran, status = run_edit(again, "particles01", 800)
            sent, start = compiler_bytes(server, start)
            check(ran and sent == 0, f"a return visit's first Run fetches none of it ({sent:,} bytes) and runs ({status!r})")

            server.stop()
            for program, count in (("particles01", 700), ("particles05", 70)):
                try:
                    tab = EditorTab(browser, base, program)
                    loaded = check(wait_lit(tab, "#canvas") > 0, f"offline, {program}.html loads and draws")
                except (RuntimeError, chromium.BrowserError) as error:
                    loaded = check(False, f"offline, {program}.html loads and draws ({error})")
                if loaded:
                    ran, status = run_edit(tab, program, count)
                    check(ran, f"offline, {program}.html compiles and runs an edit ({status!r})")
    finally:
        server.__exit__()
        shutil.rmtree(profile, ignore_errors=True)
    return check.result("offline")


if __name__ == "__main__":
    sys.exit(main())
