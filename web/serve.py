"""A static file server for the site, on the loopback interface only.

usage: serve.py <site-dir> [port]   (port 0, the default, takes a free one; so does a port in use)

Prints the address it serves on as its first line. Serves the files under <site-dir> and nothing
else: paths are resolved and refused if they lead outside it (through "..", or a link), only GET
and HEAD are answered, and no directory is listed.
"""

import errno
import http.server
import os
import sys

HOST = "127.0.0.1"  # loopback only: the site is for this machine's browser


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",  # needed for streaming compilation
        ".js": "text/javascript",
        ".mjs": "text/javascript",  # the study pages' modules
        ".html": "text/html; charset=utf-8",
        ".css": "text/css; charset=utf-8",
        ".cpp": "text/plain; charset=utf-8",  # the programs' sources, shown as text
        ".h": "text/plain; charset=utf-8",
    }

    def translate_path(self, path):
        root = os.path.realpath(self.directory)
        resolved = os.path.realpath(super().translate_path(path))
        if resolved != root and not resolved.startswith(root + os.sep):
            return os.path.join(root, "\0outside")  # no such file: answered with 404
        return resolved

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")  # a rebuilt site is seen at once
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the tests and ./run-web print what matters


def main():
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    if not os.path.isdir(site):
        sys.exit(f"serve.py: no site in {site} (build it first)")

    def handler(*args, **kwargs):
        return SiteHandler(*args, directory=site, **kwargs)

    try:
        server = http.server.ThreadingHTTPServer((HOST, port), handler)
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            raise
        server = http.server.ThreadingHTTPServer((HOST, 0), handler)
    with server:
        print(f"http://{HOST}:{server.server_port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
