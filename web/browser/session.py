"""One browser and one site server for the several cases a test script runs in one process.

    with Session(site_dir) as session:
        return run_cases([(name, lambda: case(session, ...)), ...])

Each case takes its share with `with session.case() as (base, browser):` and finds the browser as
a reader's would be on a later visit to the site: what the browser keeps of the site across pages
(the service worker and, in its Cache Storage, the compiler once a page has fetched it) stays, so
the cases after the first that compile an edit start the kept compiler rather than fetch it; what
a page stores of its own (kept edits, the notes a reader folded) is cleared before each case, and
the tabs a case opened are closed after it, so no program of one case runs on under the next.

A case that needs a fresh browser (a first visit, an empty cache) runs in a process of its own.
"""

import contextlib
import os
import sys
import traceback
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
from site_server import SiteServer  # noqa: E402

# What a page of the site keeps in the browser of its own, cleared between cases; the Cache
# Storage and the service worker, which keep the compiler and the pages, are not among them.
PAGE_STORAGE = "cookies,file_systems,indexeddb,local_storage,websql"


class Session:
    def __init__(self, site, extra_flags=()):
        self.site = site
        self.extra_flags = list(extra_flags)
        self.browser = None

    def __enter__(self):
        self.server = SiteServer(self.site)
        self.base = self.server.__enter__()
        try:
            self.browser = chromium.Browser(extra_flags=self.extra_flags)
        except BaseException:
            self.server.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            if self.browser is not None:
                self.browser.close()
        finally:
            self.server.__exit__(*exc)

    def _pages(self):
        return {t["targetId"] for t in self.browser.send("Target.getTargets")["targetInfos"] if t["type"] == "page"}

    def _alive(self):
        try:
            self.browser.send("Browser.getVersion", timeout=10)
            return True
        except chromium.BrowserError:
            return False

    def _clear_page_storage(self):
        # Chromium takes this command from a tab's session only: a blank tab of its own.
        address = urllib.parse.urlsplit(self.base)
        target = self.browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        try:
            tab = self.browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            self.browser.send("Storage.clearDataForOrigin",
                              {"origin": f"{address.scheme}://{address.netloc}", "storageTypes": PAGE_STORAGE}, tab)
        finally:
            self.browser.send("Target.closeTarget", {"targetId": target})

    @contextlib.contextmanager
    def case(self):
        """(base url, browser) for one case: the site's page storage cleared, its tabs closed after it.
        A browser that died or hung in the case before is replaced by a new one (a fresh profile)."""
        if not self._alive():
            with contextlib.suppress(Exception):
                self.browser.close()
            self.browser = chromium.Browser(extra_flags=self.extra_flags)
        self._clear_page_storage()
        before = self._pages()
        try:
            yield self.base, self.browser
        finally:
            with contextlib.suppress(chromium.BrowserError):
                for target in self._pages() - before:
                    self.browser.send("Target.closeTarget", {"targetId": target}, timeout=10)


def run_cases(cases):
    """Runs each case, (name, function returning its exit status), in turn; one that raises fails
    alone, said by name, and the next still runs. The process's exit status: 1 if any failed."""
    failed = []
    for name, run in cases:
        try:
            status = run()
        except Exception as error:  # noqa: BLE001 (any fault of one case is that case's failure)
            traceback.print_exc()
            print(f"{name}: FAILED: {type(error).__name__}: {error}", flush=True)
            status = 1
        if status:
            failed.append(name)
    print(f"cases: {len(cases) - len(failed)} passed, {len(failed)} failed"
          + (f" ({', '.join(failed)})" if failed else ""), flush=True)
    return 1 if failed else 0
