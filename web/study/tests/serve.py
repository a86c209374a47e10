"""A static file server for one test: the site's folder on a free port of 127.0.0.1.

usage: serve.py <folder>    (prints "port <n>" once it listens; runs until stopped)
"""

import functools
import http.server
import sys

# Types the pages need that Python's table may lack: modules and WebAssembly are refused otherwise.
TYPES = {".mjs": "text/javascript", ".js": "text/javascript", ".wasm": "application/wasm", ".json": "application/json"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()
