"""The site served for one test: web/serve.py started on a free loopback port, stopped by its pid.

    with SiteServer(site_dir) as url: ...   # url is "http://127.0.0.1:PORT/"

With PARTICLES_SITE_SERVER=nginx in the environment, nginx serves it instead, under /particles/
(nginx_server.py): the rows that run again as a web host serves the site.

And count_closed, for what a server does with connections that a client holds open.
"""

import os
import selectors
import signal
import subprocess
import sys
import time

SERVE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "serve.py")  # the server


class SiteServer:
    def __init__(self, site):
        self.site = site

    def __enter__(self):
        self.nginx = None
        if os.environ.get("PARTICLES_SITE_SERVER") == "nginx":
            from nginx_server import NginxServer

            self.nginx = NginxServer(self.site)
            return self.nginx.__enter__()
        self.process = subprocess.Popen(
            [sys.executable, SERVE, self.site, "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True
        )
        url = self.process.stdout.readline().strip()
        if not url.startswith("http://127.0.0.1:"):
            self.__exit__()
            raise RuntimeError(f"the site server did not start for {self.site}")
        return url

    def __exit__(self, *exc):
        if self.nginx:
            self.nginx.__exit__(*exc)
            return
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait()
        self.process.stdout.close()


def count_closed(socks, seconds):
    """How many of socks the server closes, waiting for them all up to `seconds`; closes them all."""
    selector = selectors.DefaultSelector()
    for sock in socks:
        sock.setblocking(False)
        selector.register(sock, selectors.EVENT_READ)
    closed = 0
    deadline = time.monotonic() + seconds
    while selector.get_map() and deadline > time.monotonic():
        for key, _ in selector.select(deadline - time.monotonic()):
            try:
                ended = key.fileobj.recv(4096) == b""
            except ConnectionResetError:
                ended = True
            except BlockingIOError:
                ended = False
            if ended:
                closed += 1
                selector.unregister(key.fileobj)
    for sock in socks:
        sock.close()
    return closed
