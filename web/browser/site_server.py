"""The site served for one test: web/serve.py started on a free loopback port, stopped by its pid.

    with SiteServer(site_dir) as url: ...   # url is "http://127.0.0.1:PORT/"
"""

import os
import signal
import subprocess
import sys

SERVE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "serve.py")  # the server


class SiteServer:
    def __init__(self, site):
        self.site = site

    def __enter__(self):
        self.process = subprocess.Popen(
            [sys.executable, SERVE, self.site, "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True
        )
        url = self.process.stdout.readline().strip()
        if not url.startswith("http://127.0.0.1:"):
            self.__exit__()
            raise RuntimeError(f"the site server did not start for {self.site}")
        return url

    def __exit__(self, *exc):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait()
        self.process.stdout.close()
