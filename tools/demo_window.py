"""Runs our programs in real windows on a virtual X server of their own, and looks at them.

Shared by the end-to-end tests, the demo runner and the picture scripts. Each VirtualDisplay is
one Xvfb, started on a free display number and stopped by its pid.
"""

import os
import re
import select
import signal
import struct
import subprocess
import time
import zlib

TITLE = "Coucou !"


class VirtualDisplay:
    """An Xvfb of our own: `with VirtualDisplay() as display: ... display.name ...`."""

    def __init__(self, width=640, height=480):
        self.size = f"{width}x{height}x24"
        self.process = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def env(self, extra=None):
        env = dict(os.environ, DISPLAY=self.name, LIBGL_ALWAYS_SOFTWARE="1")
        env.update(extra or {})
        return env

    def launch(self, program, extra_env=None):
        """Starts `program` on this display; its stderr is kept for the caller to read."""
        return subprocess.Popen([program], env=self.env(extra_env), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)


class Probe:
    """The xprobe tool, pointed at one display."""

    def __init__(self, xprobe, display):
        self.xprobe = xprobe
        self.display = display

    def _run(self, *args, timeout=30):
        result = subprocess.run([self.xprobe, *map(str, args)], env=self.display.env(), capture_output=True,
                                text=True, timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError(f"xprobe {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.strip()

    def find(self, title=TITLE, timeout_ms=15000):
        """The window called `title`, as (id, x, y, width, height)."""
        return tuple(int(v) for v in self._run("find", title, timeout_ms).split())

    def shot(self, window, ppm_path):
        """Writes the window's pixels to ppm_path; returns how many pixels are not black."""
        return int(self._run("shot", window, ppm_path))

    def close(self, window):
        self._run("close", window)

    def resize(self, window, width, height):
        self._run("resize", window, width, height)


def read_ppm(data):
    """(width, height, pixel bytes) of a binary PPM with a maximum value of 255."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)  # exactly one blank after 255
    if not match:
        raise ValueError("not a binary PPM with a maximum value of 255")
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():match.end() + width * height * 3]


def ppm_to_png(ppm_path, png_path):
    """Converts our binary PPM screenshots to PNG with nothing but the standard library."""
    with open(ppm_path, "rb") as f:
        data = f.read()
    width, height, pixels = read_ppm(data)
    rows = b"".join(b"\x00" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def frames_to_gif(ppm_paths, gif_path, delay_cs=8):
    """An animated GIF from screenshots, with ImageMagick: 48 colours and small changes between
    frames left out keep it small enough for a README."""
    subprocess.run(["convert", "-delay", str(delay_cs), "-loop", "0", *ppm_paths, "+dither", "-colors", "48",
                    "-fuzz", "2%", "-layers", "Optimize", gif_path], check=True)


def wait_exit(process, timeout):
    """The exit status of `process`, or None if it is still running after `timeout` seconds."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()
