#!/usr/bin/env python3
"""Compares two builds picture by picture: every program and every conformance scene drawn by the
default GL 1.1 build and by the build through the immediate-mode layer, frame by frame.

usage: compare_builds.py --reference DIR --portable DIR [--programs [NAME ...]] [--scenes [NAME ...]]
                         [--portable-scenes PATH] [--tolerance PIXELS:CHANNEL] [--expect-caught]
                         [--doc FILE] [--diff-dir DIR] [--jobs N]

Each run is a real window (freeglut, Mesa) on an Xvfb of its own, with the frame_tap preload
library writing every frame's back buffer into a pipe and answering the timed programs' clock
with a fixed step, so both builds draw exactly the same frames. The two builds of a program or
scene run side by side and each frame of one is compared with the same frame of the other as
they arrive, in memory: every frame of a program from 1 to PROGRAM_FRAMES, far past its first
respawns, and the first SCENE_FRAMES of a scene. For every run it reports how many frames differ
and, over the worst of them, the pixels that differ, how many of them
differ by more than one level of a colour channel (a different fragment won the pixel: an edge, a
point or a depth test decided the other way) and the largest difference of one channel.

--tolerance MOVED:DIFFERING fails (status 1) when a frame has more than MOVED pixels that differ
by more than one level, or more than DIFFERING pixels that differ at all; with --expect-caught it
is the other way round: the comparison must fail for every program and scene named (a build with
a known fault is being shown to be caught). --doc writes the picture and conformance tables into
that Markdown file. --faults draws every scene through each copy of the layer built with a
deliberate fault (<portable>/bin/conformance_scenes_fault_*) and tabulates which scenes catch
which fault. --diff-dir keeps both pictures of the worst frame of each run, and a picture of
where they differ.
"""

import argparse
import concurrent.futures
import glob
import os
import re
import select
import subprocess
import sys
import tempfile
import time

import demo_window
from doc_sections import replace_section
from programs import NAMES

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FRAME_STEP_MS = 16     # ms the fixed clock advances per frame, as a 60 Hz display's refresh
PROGRAM_FRAMES = 800   # frames compared in a program, every one from the first; all have relaunched by 254
SCENE_FRAMES = 3       # frames compared in a scene: the first ones, which must all be alike
RUN_TIMEOUT_S = 300    # seconds one run may take on a loaded machine before it counts as hung
TIMED_FROM = 15        # programs from particles15 on advance by the frame clock


def read_exact(stream, size, deadline):
    """`size` bytes from a pipe, or fewer if the writer ends first; waits until `deadline`."""
    data = bytearray()
    while len(data) < size:
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            raise TimeoutError
        chunk = os.read(stream, size - len(data))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def frames_of(command, count, timed):
    """Runs `command` on a display of its own and yields its frames 1 to `count` as PPM bytes, one
    at a time as the frame tap writes them into a pipe; the program ends after the last."""
    read_end, write_end = os.pipe()
    env = {
        "LD_PRELOAD": os.path.join(os.path.dirname(os.path.dirname(command[0])), "tools", "libframe_tap.so"),
        "FRAME_TAP_STREAM_FD": str(write_end),
        "FRAME_TAP_SAVE_FROM": "1",
        "FRAME_TAP_SAVE_COUNT": str(count),
        "FRAME_TAP_EXIT_AFTER": str(count),
    }
    if timed:
        env["FRAME_TAP_STEP_MS"] = str(FRAME_STEP_MS)
    deadline = time.monotonic() + RUN_TIMEOUT_S
    with demo_window.VirtualDisplay() as display, tempfile.TemporaryFile() as stderr:
        process = subprocess.Popen(command, env=display.env(env), pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        os.close(write_end)
        try:
            for frame in range(1, count + 1):
                header = b""
                while header.count(b"\n") < 3 and len(header) < 64:  # "P6\n<width> <height>\n255\n"
                    byte = read_exact(read_end, 1, deadline)
                    if not byte:
                        break
                    header += byte
                match = re.fullmatch(rb"P6\n(\d+) (\d+)\n255\n", header)
                if match is None:
                    status = process.wait(timeout=10)
                    stderr.seek(0)
                    raise RuntimeError(f"{' '.join(command)}: ended at frame {frame} with status {status}: "
                                       f"{stderr.read().decode(errors='replace').strip()}")
                pixels = read_exact(read_end, int(match.group(1)) * int(match.group(2)) * 3, deadline)
                yield frame, header + pixels
            status = process.wait(timeout=max(1.0, deadline - time.monotonic()))
            if status != 0:
                stderr.seek(0)
                raise RuntimeError(f"{' '.join(command)}: status {status}: {stderr.read().decode(errors='replace')}")
        except (TimeoutError, subprocess.TimeoutExpired):
            raise RuntimeError(f"{' '.join(command)}: still running after {RUN_TIMEOUT_S} s")
        finally:
            os.close(read_end)
            demo_window.stop(process)


def frames_at(command, frames, timed):
    """{frame: PPM bytes} of the frames named (counting from 1), kept as frames_of streams them."""
    wanted = set(frames)
    return {frame: ppm for frame, ppm in frames_of(command, max(wanted), timed) if frame in wanted}


class Difference:
    """How two pictures differ: pixels that differ, those of them that differ by more than one
    level in some channel, and the largest difference of one channel."""

    def __init__(self, pixels=0, moved=0, largest=0):
        self.pixels, self.moved, self.largest = pixels, moved, largest

    def key(self):
        return (self.moved, self.pixels, self.largest)


def difference(reference, portable):
    """The Difference between two PPM pictures."""
    w1, h1, a = demo_window.read_ppm(reference)
    w2, h2, b = demo_window.read_ppm(portable)
    if (w1, h1) != (w2, h2):
        return Difference(w1 * h1, w1 * h1, 255)
    result = Difference()
    if a == b:
        return result
    row = w1 * 3
    for start in range(0, len(a), row):
        if a[start:start + row] == b[start:start + row]:
            continue
        for i in range(start, start + row, 3):
            if a[i:i + 3] != b[i:i + 3]:
                channel = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
                result.pixels += 1
                result.moved += channel > 1
                result.largest = max(result.largest, channel)
    return result


def difference_picture(reference, portable):
    """A PPM, white wherever the two pictures differ, the reference dimmed elsewhere."""
    width, height, a = demo_window.read_ppm(reference)
    _, _, b = demo_window.read_ppm(portable)
    out = bytearray(len(a))
    for i in range(0, len(a), 3):
        if a[i:i + 3] != b[i:i + 3]:
            out[i:i + 3] = b"\xff\xff\xff"
        else:
            out[i:i + 3] = bytes(v // 4 for v in a[i:i + 3])
    return f"P6\n{width} {height}\n255\n".encode() + bytes(out)


class Job:
    """One program or scene, drawn by both builds and compared frame by frame as they draw."""

    def __init__(self, kind, name, reference_command, portable_command, frames, timed=False, shows=""):
        self.kind, self.name, self.frames, self.timed, self.shows = kind, name, frames, timed, shows
        self.fault = None  # the deliberate fault of the portable side's layer, if any
        self.commands = {"reference": reference_command, "portable": portable_command}
        self.worst = Difference()  # over the frames, by pixels moved, then pixels that differ
        self.largest = 0           # largest channel difference over the frames
        self.worst_frame = None
        self.differing = 0         # frames with any pixel that differs
        self.error = None

    def run(self, diff_dir):
        worst_pictures = None
        try:
            reference_frames = frames_of(self.commands["reference"], self.frames, self.timed)
            portable_frames = frames_of(self.commands["portable"], self.frames, self.timed)
            try:
                for (frame, reference), (_, portable) in zip(reference_frames, portable_frames):
                    found = difference(reference, portable)
                    self.differing += found.pixels > 0
                    if found.key() > self.worst.key():
                        self.worst, self.worst_frame = found, frame
                        worst_pictures = reference, portable
                    self.largest = max(self.largest, found.largest)
            finally:
                reference_frames.close()
                portable_frames.close()
        except RuntimeError as error:
            self.error = str(error)
        if worst_pictures and diff_dir:
            self.keep(diff_dir, self.worst_frame, *worst_pictures)
        return self

    def keep(self, diff_dir, frame, reference, portable):
        """Both pictures of the worst frame, and one of where they differ, as PNG files."""
        os.makedirs(diff_dir, exist_ok=True)
        stem = os.path.join(diff_dir, f"{self.fault + '-' if self.fault else ''}{self.name}-{frame:06d}")
        for suffix, data in (("reference", reference), ("portable", portable),
                             ("difference", difference_picture(reference, portable))):
            ppm = f"{stem}-{suffix}.ppm"
            with open(ppm, "wb") as f:
                f.write(data)
            demo_window.ppm_to_png(ppm, ppm[:-4] + ".png")
            os.remove(ppm)

    def within(self, tolerance):
        return self.error is None and self.worst.moved <= tolerance[0] and self.worst.pixels <= tolerance[1]

    def line(self):
        name = f"{self.fault}: {self.name}" if self.fault else self.name
        if self.error:
            return f"{name}: ERROR {self.error}"
        where = f" (worst: frame {self.worst_frame})" if self.worst_frame else ""
        return (f"{name}: {self.differing} of {self.frames} frames differ; at worst {self.worst.pixels} pixels, "
                f"{self.worst.moved} by more than one level; largest channel difference {self.largest}{where}")


def scene_list(scenes_program):
    result = subprocess.run([scenes_program, "--list"], capture_output=True, text=True, check=True)
    return [line.split("\t", 1) for line in result.stdout.splitlines() if line]


def make_jobs(args):
    jobs = []
    if args.programs is not None:
        for name in args.programs or NAMES:
            number = int(name[len("particles"):])
            jobs.append(Job("program", name, [os.path.join(args.reference, "bin", name)],
                            [os.path.join(args.portable, "bin", name)], PROGRAM_FRAMES, timed=number >= TIMED_FROM))
    if args.scenes is not None:
        reference_scenes = os.path.join(args.reference, "bin", "conformance_scenes")
        portable_scenes = args.portable_scenes or os.path.join(args.portable, "bin", "conformance_scenes")
        for name, shows in scene_list(reference_scenes):
            if not args.scenes or name in args.scenes:
                jobs.append(Job("scene", name, [reference_scenes, name], [portable_scenes, name],
                                SCENE_FRAMES, shows=shows))
        missing = set(args.scenes) - {job.name for job in jobs}
        if missing:
            raise SystemExit(f"no such scene: {' '.join(sorted(missing))}")
    if args.faults:
        reference_scenes = os.path.join(args.reference, "bin", "conformance_scenes")
        for faulty in sorted(glob.glob(os.path.join(args.portable, "bin", "conformance_scenes_fault_*"))):
            for name, shows in scene_list(reference_scenes):
                job = Job("fault", name, [reference_scenes, name], [faulty, name], SCENE_FRAMES, shows=shows)
                job.fault = os.path.basename(faulty)[len("conformance_scenes_fault_"):]
                jobs.append(job)
    return jobs


def write_doc(path, jobs, tolerance):
    text = open(path).read() if os.path.exists(path) else "# The immediate-mode layer\n"
    def cells(job):
        if job.error:
            return "error | error | error"
        return f"{job.worst.pixels:,} | {job.worst.moved:,} | {job.largest}"

    header = "pixels that differ | of them by more than one level | largest channel difference"
    programs = [job for job in jobs if job.kind == "program"]
    if programs:
        def program_cells(job):
            if job.error:
                return "error | error | error | error | error"
            return f"{job.differing} | {job.worst_frame or '-'} | {cells(job)}"

        rows = [f"Every frame from 1 to {PROGRAM_FRAMES} of each program, the timed ones (particles15 to "
                f"particles22) on a fixed clock of {FRAME_STEP_MS} ms a frame: how many frames differ, and "
                "the worst of them.", "",
                f"| program | frames that differ | worst frame | {header} |", "|---|---|---|---|---|---|"]
        rows += [f"| `{job.name}` | {program_cells(job)} |" for job in programs]
        text = replace_section(text, "pictures", "\n".join(rows))
    scenes = [job for job in jobs if job.kind == "scene"]
    if scenes:
        rows = [f"Frames 1 to {SCENE_FRAMES} of each scene (`conformance_scenes <scene>`); the worst frame of each.",
                "",
                f"| scene | what it shows | {header} |", "|---|---|---|---|---|"]
        rows += [f"| `{job.name}` | {job.shows} | {cells(job)} |" for job in scenes]
        text = replace_section(text, "conformance", "\n".join(rows))
    faults = [job for job in jobs if job.kind == "fault"]
    if faults and tolerance:
        rows = [f"Every scene drawn through each faulty copy of the layer, against GL 1.1, with the tolerance "
                f"of the tests ({tolerance[0]} pixels by more than one level, {tolerance[1]} at all): the scenes that "
                "fail the comparison, with their pixels that differ by more than one level.", "",
                "| deliberate fault | scenes that catch it |", "|---|---|"]
        for fault in sorted({job.fault for job in faults}):
            caught = [f"`{job.name}` ({job.worst.moved:,})" for job in faults
                      if job.fault == fault and not job.within(tolerance)]
            rows.append(f"| `PORTABLE_GL_FAULT_{fault.upper()}` | {', '.join(caught) or 'none'} |")
        text = replace_section(text, "faults", "\n".join(rows))
    with open(path, "w") as f:
        f.write(text)


def parse_tolerance(value):
    moved, _, differing = value.partition(":")
    return int(moved), int(differing or moved)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True, help="the default (GL 1.1) build tree")
    parser.add_argument("--portable", required=True, help="the build tree through the layer")
    parser.add_argument("--programs", nargs="*", help="compare these programs (all if none named)")
    parser.add_argument("--scenes", nargs="*", help="compare these conformance scenes (all if none named)")
    parser.add_argument("--portable-scenes", help="the scene program of the portable side, if not its usual one")
    parser.add_argument("--tolerance", type=parse_tolerance, help="MOVED:DIFFERING pixels a frame may have")
    parser.add_argument("--expect-caught", action="store_true", help="succeed only if every comparison fails")
    parser.add_argument("--faults", action="store_true", help="every scene through each faulty copy of the layer")
    parser.add_argument("--doc", help="Markdown file to write the tables into")
    parser.add_argument("--diff-dir", help="where to keep the pictures of frames that differ")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="runs at once, each on its own Xvfb")
    args = parser.parse_args()
    if args.programs is None and args.scenes is None and not args.faults:
        args.programs, args.scenes = [], []
    if args.expect_caught and not args.tolerance:
        parser.error("--expect-caught needs --tolerance")

    jobs = make_jobs(args)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for job in pool.map(lambda job: job.run(args.diff_dir), jobs):
            verdict = ""
            if args.tolerance and not job.error:
                verdict = "  within tolerance" if job.within(args.tolerance) else "  BEYOND TOLERANCE"
            print(job.line() + verdict, flush=True)
    if args.doc:
        write_doc(args.doc, jobs, args.tolerance)
        print("wrote", args.doc)

    if any(job.error for job in jobs):
        return 2
    if args.tolerance:
        caught = [not job.within(args.tolerance) for job in jobs]
        if args.expect_caught:
            if not all(caught):
                print("FAILED: the fault went unseen by " + " ".join(j.name for j, c in zip(jobs, caught) if not c))
                return 1
            print("the fault is caught")
        elif any(caught):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
