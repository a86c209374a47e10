"""A static file server for the site, on the loopback interface only.

usage: serve.py <site-dir> [port]   (port 0, the default, takes a free one; so does a port in use)

Prints the address it serves on as its first line. A file with a precompressed copy beside it
(`name.br`, `name.gz`, as `./run-web --publish` writes them) is sent as that copy to a browser that
accepts its coding. Serves the files under <site-dir> and nothing else: a path that leads outside
it (through "..", or a link), names no file (a NUL, a file with a trailing slash, escapes that
decode to no possible file name) or names no regular file is answered 404, only GET and HEAD are
answered, and no directory is listed. A request whose headers take more
than 64 KB in all is answered 431 and its connection closed. A connection that stays silent, or
sends its request too slowly, is closed.
Once it serves, Ctrl-C stops it without a word.
"""

import argparse
import errno
import http.server
import io
import os
import signal
import sys
import time

HOST = "127.0.0.1"  # loopback only: the site is for this machine's browser
IDLE_SECONDS = 10  # seconds a connection may stay silent (or not take what is sent) before it is closed
REQUEST_SECONDS = 20  # seconds from the start of a request to the end of its headers, however it trickles
QUEUE_LENGTH = 128  # connections waiting to be accepted: a page's burst of downloads, and more
NO_DESCRIPTOR_PAUSE_SECONDS = 0.1  # seconds to wait before accepting again when no descriptor is free
HEADER_BYTES = 64 * 1024  # bytes a request's headers may take in all before it is refused (431)
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))  # precompressed copies, in the order they are preferred


def accepted_encodings(header):
    """The content codings an Accept-Encoding header accepts (those it names without q=0)."""
    accepted = set()
    for item in header.split(","):
        name, *parameters = [part.strip() for part in item.split(";")]
        weights = [p[2:] for p in parameters if p.lower().startswith("q=")]
        try:
            weight = float(weights[0]) if weights else 1.0
        except ValueError:
            weight = 0.0
        if name and weight > 0:
            accepted.add(name.lower())
    return accepted


class HeadersTooLarge(Exception):
    """A request's headers went past HEADER_BYTES."""


class DeadlineReader(io.RawIOBase):
    """The connection's incoming bytes, each read bounded by the idle limit and by its request's deadline."""

    def __init__(self, handler):
        super().__init__()
        self.handler = handler

    def readable(self):
        return True

    def readinto(self, buffer):
        remaining = self.handler.deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("request too slow")
        self.handler.connection.settimeout(min(remaining, IDLE_SECONDS))
        return self.handler.connection.recv_into(buffer)


class BoundedLines:
    """The connection's lines, read from `stream`; once `left` is set, at most that many bytes more."""

    def __init__(self, stream):
        self.stream = stream
        self.left = None

    def readline(self, limit=-1):
        if self.left is None:
            return self.stream.readline(limit)
        limit = self.left + 1 if limit < 0 else min(limit, self.left + 1)
        line = self.stream.readline(limit)
        self.left -= len(line)
        if self.left < 0:
            raise HeadersTooLarge()
        return line

    def __getattr__(self, name):
        return getattr(self.stream, name)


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
    timeout = IDLE_SECONDS  # also bounds each write to a client that takes nothing
    variant = None  # (path, coding, type) of the precompressed copy the reply being made sends
    has_variants = False  # whether the file being sent has precompressed copies

    def setup(self):
        super().setup()
        self.rfile.close()  # read through the deadline instead
        self.rfile = BoundedLines(io.BufferedReader(DeadlineReader(self)))

    def handle_one_request(self):
        self.deadline = time.monotonic() + REQUEST_SECONDS  # each request of a kept connection has its own
        self.rfile.left = None  # the request line has the standard library's own bound
        try:
            super().handle_one_request()
        except HeadersTooLarge:
            # The rest of the headers is never read: the connection ends after the answer.
            self.close_connection = True
            self.send_error(431, f"Request headers over {HEADER_BYTES // 1024} KB in all")

    def parse_request(self):
        self.rfile.left = HEADER_BYTES  # the headers that follow the request line
        parsed = super().parse_request()
        self.connection.settimeout(IDLE_SECONDS)  # the reply's writes get the whole idle limit again
        return parsed

    def translate_path(self, path):
        if self.variant:
            return self.variant[0]
        return self.site_path(path)

    def guess_type(self, path):
        return self.variant[2] if self.variant else super().guess_type(path)

    def site_path(self, path):
        """The file `path` names, resolved, with the request's trailing slash kept; None when the
        path leads outside the site or names nothing that can be served."""
        root = os.path.realpath(self.directory)
        try:
            mapped = super().translate_path(path)
            if "\0" in mapped:
                return None
            resolved = os.path.realpath(mapped)
        except UnicodeError:
            return None  # escapes that are no UTF-8, or a character no file name can hold
        if resolved != root and not resolved.startswith(root + os.sep):
            return None
        if os.path.isdir(resolved):
            index = os.path.join(resolved, "index.html")
            if os.path.exists(index) and not os.path.realpath(index).startswith(root + os.sep):
                return None  # a directory whose index is a link out of the site
        elif not os.path.isfile(resolved) and os.path.exists(resolved):
            return None  # a pipe or a device: nothing to read to its end
        return resolved + "/" if mapped.endswith("/") and resolved != root else resolved

    def send_head(self):
        path = self.site_path(self.path)
        if path is None:
            self.send_error(404, "File not found")
            return None
        self.variant, self.has_variants = None, False
        if os.path.isfile(path):
            accepted = accepted_encodings(self.headers.get("Accept-Encoding", ""))
            root = os.path.realpath(self.directory)
            for coding, suffix in ENCODINGS:
                copy = os.path.realpath(path + suffix)
                if os.path.isfile(copy) and copy.startswith(root + os.sep):
                    self.has_variants = True
                    if coding in accepted and not self.variant:
                        self.variant = (copy, coding, super().guess_type(path))
        try:
            return super().send_head()  # which answers 404 for a file asked for with a trailing slash
        finally:
            self.variant = None

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def end_headers(self):
        # Kept by the browser but asked after each time (a 304 while the file's date stands): a
        # rebuilt site is seen at once, and an unchanged compiler is not downloaded again.
        self.send_header("Cache-Control", "no-cache")
        if self.has_variants:
            self.send_header("Vary", "Accept-Encoding")  # a cache keeps each coding apart
            self.has_variants = False
        if self.variant:
            self.send_header("Content-Encoding", self.variant[1])
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the tests and ./run-web print what matters


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = QUEUE_LENGTH

    def get_request(self):
        try:
            return super().get_request()
        except OSError as error:
            if error.errno in (errno.EMFILE, errno.ENFILE):
                # The waiting connection stays queued: wait for one of ours to end, not spin on it.
                time.sleep(NO_DESCRIPTOR_PAUSE_SECONDS)
            raise


def port_number(text):
    try:
        port = int(text)
    except ValueError:
        port = -1
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"not a port number from 0 to 65535: {text!r}")
    return port


def main():
    parser = argparse.ArgumentParser(prog="serve.py", description="Serves the site on 127.0.0.1.")
    parser.add_argument("site", help="the built site's directory")
    parser.add_argument("port", nargs="?", type=port_number, default=0, help="0 (the default) for a free one")
    arguments = parser.parse_args()
    site = arguments.site
    if not os.path.isdir(site):
        sys.exit(f"serve.py: no site in {site} (build it first)")

    def handler(*args, **kwargs):
        return SiteHandler(*args, directory=site, **kwargs)

    try:
        try:
            server = Server((HOST, arguments.port), handler)
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                raise
            server = Server((HOST, 0), handler)
    except OSError as error:
        sys.exit(f"serve.py: cannot serve on {HOST}:{arguments.port}: {error.strerror}")
    with server:
        signal.signal(signal.SIGINT, signal.SIG_DFL)  # Ctrl-C ends it as the signal does: no traceback
        print(f"http://{HOST}:{server.server_port}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
