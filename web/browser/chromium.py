"""Debian's headless Chromium driven over the DevTools protocol, through the pipe Chromium offers
(--remote-debugging-pipe): start it, open a page, evaluate script, take screenshots, read console.

A small client of our own: commands are JSON objects sent on file descriptor 3 of the browser,
answers and events come back on descriptor 4, each message ended by a NUL byte.
"""

import base64
import fcntl
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import zlib

CHROMIUM = "/usr/bin/chromium-headless-shell"  # Debian's headless Chromium, the only browser used

# WebGL through SwiftShader, Chromium's CPU renderer: the same pictures on every machine.
FLAGS = [
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--remote-debugging-pipe",
]

COMMAND_TIMEOUT_S = 30  # seconds a DevTools command may take before the browser counts as hung


class BrowserError(Exception):
    pass


class Browser:
    """One Chromium process with a fresh profile; use as a context manager."""

    def __init__(self, window=(800, 600), cpus=None, extra_flags=(), profile=None):
        """cpus: the processors the browser may run on, as taskset takes them ("0,1"); all if None.
        extra_flags: more command-line flags for this browser. profile: a profile directory to
        start with and leave behind (a return visit in the same profile); a fresh one if None."""
        self.kept_profile = profile is not None
        self.profile = profile if profile is not None else tempfile.mkdtemp(prefix="chromium-profile-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        flags = FLAGS + [*extra_flags, f"--user-data-dir={self.profile}", f"--window-size={window[0]},{window[1]}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to start as root

        def give_pipes():
            # Out of the way first, so neither lands on the other's target number.
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser_read, from_browser_write)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        pinned = ["taskset", "-c", cpus] if cpus else []
        self.process = subprocess.Popen(
            [*pinned, CHROMIUM, *flags, "about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=give_pipes,
            close_fds=False,  # keeps 3 and 4; every other descriptor here is non-inheritable
        )
        os.close(to_browser_read)
        os.close(from_browser_write)

        self._next_id = 0
        self._lock = threading.Lock()
        self._answers = {}
        self._events = {}  # session id -> queue of events
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self._to_browser)
        if not self.kept_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self):
        buffered = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                break
            buffered += chunk
            *messages, buffered = buffered.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        waiter = self._answers.pop(message["id"], None)
                    if waiter is not None:
                        waiter.put(message)
                else:
                    self._event_queue(message.get("sessionId")).put(message)
        os.close(self._from_browser)
        with self._lock:
            for waiter in self._answers.values():
                waiter.put({"error": {"message": "the browser closed"}})

    def _event_queue(self, session):
        with self._lock:
            return self._events.setdefault(session, queue.Queue())

    def send(self, method, params=None, session=None, timeout=COMMAND_TIMEOUT_S):
        """Sends one command and returns its result; raises BrowserError on an error answer."""
        waiter = queue.Queue()
        with self._lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params or {}}
            if session is not None:
                message["sessionId"] = session
            self._answers[self._next_id] = waiter
        try:
            os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        except BrokenPipeError:
            raise BrowserError(f"{method}: the browser has gone (status {self.process.poll()})") from None
        try:
            answer = waiter.get(timeout=timeout)
        except queue.Empty:
            raise BrowserError(f"{method}: no answer in {timeout} s") from None
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def new_page(self, width=800, height=600):
        """Opens a tab of the given viewport size and returns it as a Page."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session, width, height)


class Page:
    """One tab: its console and errors are collected from the moment it opens."""

    def __init__(self, browser, session, width, height):
        self.browser = browser
        self.session = session
        self.console = []  # (level, text) of every console message, log entry and exception
        self.responses = []  # (status, url) of every response the page received
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Network.enable")
        self.send("Page.enable")
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
        )

    def send(self, method, params=None, timeout=COMMAND_TIMEOUT_S):
        return self.browser.send(method, params, self.session, timeout)

    def _take_events(self, wait_s=0.0):
        events = self.browser._event_queue(self.session)
        deadline = time.monotonic() + wait_s
        taken = []
        while True:
            try:
                taken.append(events.get(timeout=max(0.0, deadline - time.monotonic())))
            except queue.Empty:
                return taken

    def pump(self, wait_s=0.0):
        """Files the events that arrived (waiting up to wait_s for them) and returns them."""
        taken = self._take_events(wait_s)
        for event in taken:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params["args"])
                self.console.append((params["type"], text))
            elif method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                text = details.get("exception", {}).get("description", details.get("text", ""))
                self.console.append(("exception", text))
            elif method == "Log.entryAdded":
                entry = params["entry"]
                self.console.append((entry["level"], f"{entry.get('source')}: {entry['text']} {entry.get('url', '')}"))
            elif method == "Network.responseReceived":
                response = params["response"]
                self.responses.append((response["status"], response["url"]))
        return taken

    def goto(self, url, timeout_s=20):
        """Loads url and waits for its load event."""
        self.pump()
        self.send("Page.navigate", {"url": url})
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            for event in self.pump(0.1):
                if event["method"] == "Page.loadEventFired":
                    return
        raise BrowserError(f"{url}: no load event in {timeout_s} s")

    def add_init_script(self, source):
        """Runs source in every document this tab opens from now on, before the page's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def evaluate(self, expression, timeout_s=COMMAND_TIMEOUT_S):
        """The value of a script expression (a promise is awaited); raises on an exception."""
        result = self.send(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout=timeout_s,
        )
        self.pump()
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise BrowserError(details.get("exception", {}).get("description", details.get("text")))
        return result["result"].get("value")

    def wait_for(self, expression, timeout_s=10, interval_s=0.1):
        """Evaluates expression until it is truthy and returns that value, or None after timeout_s."""
        deadline = time.monotonic() + timeout_s
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > deadline:
                return value or None
            self.pump(interval_s)

    def screenshot(self, x, y, width, height):
        """The page's composited pixels in a rectangle of CSS pixels, as an Image."""
        shot = self.send(
            "Page.captureScreenshot",
            {"format": "png", "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}},
        )
        return Image.from_png(base64.b64decode(shot["data"]))


class Image:
    """Rows of (r, g, b) pixels decoded from an 8-bit, non-interlaced RGB or RGBA PNG."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return self.rows[y][x]

    def lit(self):
        """Pixels that are not black."""
        return sum(1 for row in self.rows for pixel in row if pixel != (0, 0, 0))

    def lit_columns(self):
        """The x of every column with a pixel that is not black."""
        return {x for row in self.rows for x, pixel in enumerate(row) if pixel != (0, 0, 0)}

    def differs(self, other):
        """Pixels that differ from the same place in another Image of the same size."""
        return sum(a != b for row, other_row in zip(self.rows, other.rows) for a, b in zip(row, other_row))

    def to_ppm(self):
        body = bytes(channel for row in self.rows for pixel in row for channel in pixel)
        return f"P6\n{self.width} {self.height}\n255\n".encode() + body

    def to_png(self):
        def chunk(kind, body):
            return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")

        header = self.width.to_bytes(4, "big") + self.height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
        raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in self.rows)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")

    @staticmethod
    def from_png(data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG")
        position, idat = 8, b""
        while position < len(data):
            length = int.from_bytes(data[position : position + 4], "big")
            kind = data[position + 4 : position + 8]
            body = data[position + 8 : position + 8 + length]
            if kind == b"IHDR":
                width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
                depth, colour, interlace = body[8], body[9], body[12]
                if depth != 8 or colour not in (2, 6) or interlace != 0:
                    raise ValueError("only 8-bit non-interlaced RGB or RGBA PNGs are read")
                channels = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            position += 12 + length
        raw = zlib.decompress(idat)
        stride = width * channels
        previous = bytearray(stride)
        rows = []
        for y in range(height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
                elif kind == 4:
                    corner = previous[i - channels] if i >= channels else 0
                    estimate = left + up - corner
                    pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                    nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    line[i] = (line[i] + nearest) & 0xFF
            rows.append([tuple(line[x * channels : x * channels + 3]) for x in range(width)])
            previous = line
        return Image(width, height, rows)
