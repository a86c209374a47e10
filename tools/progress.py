"""One status line for the scripts that take minutes: which program, how far, time left, rewritten
in place on a terminal; nothing at all when the output is a file or a pipe (CI logs).

usage: with Progress(total, "gallery") as progress:   # total: units of work, of any size
           progress.running("particles05", done=0.5)   # part of this program's work done so far
           progress.finished("particles05")
           progress.print("a result line")             # on stdout, below a cleared status line
"""

import os
import sys
import threading
import time

REDRAW_SECONDS = 0.2  # shortest time between two redraws of the line, s
FIRST_GUESS_SHARE = 0.01  # share of the work done before the time left is guessed from it


def duration(seconds):
    """'7 s', '3 min 05 s', '1 h 02 min'."""
    seconds = int(round(seconds))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


class Progress:
    """The work of a run, `total` units, shared out among named items that may run at once, each
    worth `per_item` units. Safe to call from several threads."""

    def __init__(self, total, label, per_item=1.0, stream=None, clock=time.monotonic):
        self.total = total
        self.label = label
        self.per_item = per_item
        self.stream = stream if stream is not None else sys.stderr
        self.shown = self.stream.isatty()  # the one decision: a person watching, or a log
        self.clock = clock
        self.started = clock()
        self.done = 0.0  # units of the items finished
        self.items = 0   # items finished
        self.running_parts = {}  # name -> units done so far of an item still running
        self.width = 0   # characters of the line now on the terminal
        self.drawn_at = None
        self.lock = threading.Lock()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        with self.lock:
            self._clear()

    def running(self, name, done=0.0):
        """`name` is under way and has done `done` of its per_item units."""
        with self.lock:
            self.running_parts[name] = min(done, self.per_item)
            self._draw()

    def finished(self, name):
        with self.lock:
            self.running_parts.pop(name, None)
            self.done += self.per_item
            self.items += 1
            self._draw(force=True)

    def print(self, text):
        """A line of results on stdout, with the status line cleared first and drawn again after."""
        with self.lock:
            self._clear()
            print(text, flush=True)
            self._draw(force=True)

    def line(self):
        """The status line as it stands: '<label>: 3/22 done, running particles04 particles05, 18 %,
        about 2 min 10 s left'."""
        done = self.done + sum(self.running_parts.values())
        fraction = done / self.total if self.total else 1.0
        elapsed = self.clock() - self.started
        if fraction >= 1:
            left = "finishing"
        elif fraction >= FIRST_GUESS_SHARE:
            left = f"about {duration(elapsed * (1 - fraction) / fraction)} left"
        else:
            left = "time left unknown"
        running = f", running {' '.join(sorted(self.running_parts))}" if self.running_parts else ""
        total_items = round(self.total / self.per_item)
        return f"{self.label}: {self.items}/{total_items} done{running}, {100 * fraction:.0f} %, {left}"

    def _draw(self, force=False):
        if not self.shown:
            return
        now = self.clock()
        if not force and self.drawn_at is not None and now - self.drawn_at < REDRAW_SECONDS:
            return
        self.drawn_at = now
        text = self.line()
        try:  # a line longer than the terminal would wrap, and \r only goes back over the last part
            columns = os.get_terminal_size(self.stream.fileno()).columns
        except (OSError, ValueError):
            columns = 0  # size unknown
        if columns > 1:
            text = text[:columns - 1]
        self.stream.write("\r" + text.ljust(self.width))
        self.stream.flush()
        self.width = len(text)

    def _clear(self):
        if self.shown and self.width:
            self.stream.write("\r" + " " * self.width + "\r")
            self.stream.flush()
            self.width = 0
