"""Tests of the long scripts' progress line: drawn on a terminal (a pseudo-terminal here), never
written to a pipe or a file, and its time left taken from the share of the work done.
"""

import contextlib
import fcntl
import io
import os
import pty
import struct
import sys
import termios
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from progress import Progress  # noqa: E402


class FakeClock:
    def __init__(self):
        self.now = 100.0  # s, any start

    def __call__(self):
        return self.now


def read_all(fd):
    """What has been written to the pseudo-terminal so far."""
    os.set_blocking(fd, False)
    data = b""
    try:
        while chunk := os.read(fd, 4096):
            data += chunk
    except BlockingIOError:
        pass
    return data.decode()


def run_session(stream, clock):
    """A short run of two programs, one result line between; returns what went to stdout."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        with Progress(2, "gallery", stream=stream, clock=clock) as progress:
            progress.running("particles01")
            clock.now += 10
            progress.finished("particles01")
            progress.print("particles01: frame 101")
            clock.now += 5
            progress.running("particles15", 0.5)
    return out.getvalue()


class WhereItWrites(unittest.TestCase):
    def test_a_terminal_gets_the_line_and_a_log_gets_nothing(self):
        main, side = pty.openpty()
        with os.fdopen(side, "w") as terminal, tempfile.TemporaryFile("w+") as log_file:
            read_end, write_end = os.pipe()
            with os.fdopen(write_end, "w") as pipe:
                cases = [("terminal", terminal, True), ("file", log_file, False), ("pipe", pipe, False)]
                for kind, stream, shown in cases:
                    with self.subTest(kind):
                        stdout = run_session(stream, FakeClock())
                        self.assertEqual(stdout, "particles01: frame 101\n")  # results always
                        stream.flush()
                        if kind == "terminal":
                            written = read_all(main)
                            self.assertIn("gallery: 1/2 done, running particles15, 75 %", written)
                            self.assertIn("about 5 s left", written)
                            self.assertTrue(written.endswith("\r"), "the line is cleared at the end")
                        elif kind == "file":
                            log_file.seek(0)
                            self.assertEqual(log_file.read(), "")
                        else:
                            pipe.close()
                            with os.fdopen(read_end) as reader:
                                self.assertEqual(reader.read(), "")
            os.close(main)

    def test_a_narrow_terminal_gets_lines_that_do_not_wrap(self):
        main, side = pty.openpty()
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 40, 0, 0))  # rows, columns
        with os.fdopen(side, "w") as terminal:
            run_session(terminal, FakeClock())
            terminal.flush()
            lines = [line for line in read_all(main).split("\r") if line.strip()]
        os.close(main)
        self.assertTrue(lines)
        self.assertLessEqual(max(len(line) for line in lines), 39)


class TheLine(unittest.TestCase):
    def test_names_what_runs_how_far_and_time_left(self):
        # (items finished, running: name -> part done, seconds since start, the line)
        cases = [
            (0, {}, 0, "soak: 0/4 done, 0 %, time left unknown"),
            (0, {"particles01": 0.02}, 5, "soak: 0/4 done, running particles01, 0 %, time left unknown"),
            (0, {"particles01": 0.5, "particles02": 0.5}, 30, "soak: 0/4 done, running particles01 particles02, "
                                                             "25 %, about 1 min 30 s left"),
            (3, {"particles04": 0.0}, 3600, "soak: 3/4 done, running particles04, 75 %, about 20 min 00 s left"),
            (2, {"particles03": 1.0}, 7000, "soak: 2/4 done, running particles03, 75 %, about 38 min 53 s left"),
            (4, {}, 10, "soak: 4/4 done, 100 %, finishing"),
        ]
        for finished, running, elapsed, expected in cases:
            with self.subTest(expected):
                clock = FakeClock()
                progress = Progress(4, "soak", stream=io.StringIO(), clock=clock)
                for index in range(finished):
                    progress.finished(f"done{index}")
                for name, part in running.items():
                    progress.running(name, part)
                clock.now += elapsed
                self.assertEqual(progress.line(), expected)

    def test_work_in_units_of_each_item(self):
        clock = FakeClock()
        progress = Progress(3 * 600, "soak", per_item=600, stream=io.StringIO(), clock=clock)
        progress.finished("particles01")
        progress.running("particles02", 300)
        progress.running("particles03", 900)  # past its share: counts as all of it
        clock.now += 7200
        self.assertEqual(progress.line(), "soak: 1/3 done, running particles02 particles03, 83 %, "
                                          "about 24 min 00 s left")


if __name__ == "__main__":
    unittest.main()
