"""Soak run: every program in a real window on an Xvfb of its own for a chosen time, several at
once, watching its resident memory, and whether it still runs and still draws at the end.

usage: soak.py [--build DIR] [--seconds S] [--parallel N] [--only NAME ...] [--markdown FILE]

Per program it reports the frames drawn, the resident memory 10 seconds in, half-way and at the
end, and whether it crashed, grew, or stopped drawing (a last screenshot with no non-black pixel).
Exits non-zero if any program crashed, stopped drawing, did not end with status 0 on the close
message, or grew by more than --growth-kb over the second half of its run. (Mesa's heaps, one per
rendering thread, move by a few hundred KB when the machine's load changes; a leak grows with
every frame. Our own code allocates nothing after start: the frame-exact tests count it.)
On a terminal it shows its progress on stderr.
"""

import argparse
import concurrent.futures
import datetime
import os
import platform
import sys
import tempfile
import time

import demo_window
from programs import NAMES
from progress import Progress

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_SECONDS = 2.0   # seconds between two readings of the resident memory
EARLY_SECONDS = 10.0   # the reading that counts as "at start", once start-up is over
END_LOOK_SECONDS = 5.0  # how long the last screenshots may take to find a lit pixel


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def soak(build, name, seconds, work_dir, progress):
    program = os.path.join(build, "bin", name)
    report = os.path.join(work_dir, name + ".frames")
    result = {"name": name, "crashed": False, "status": None, "frames": 0, "early_kb": 0, "half_kb": 0,
              "end_kb": 0, "peak_kb": 0, "lit": 0}
    with demo_window.VirtualDisplay() as display:
        probe = demo_window.Probe(os.path.join(build, "bin", "xprobe"), display)
        process = display.launch(program, {"LD_PRELOAD": os.path.join(build, "tools", "libframe_tap.so"),
                                           "FRAME_TAP_REPORT": report})
        try:
            window = probe.find()[0]
            start = time.monotonic()
            while time.monotonic() - start < seconds:
                progress.running(name, time.monotonic() - start)
                if process.poll() is not None:
                    result["crashed"] = True
                    break
                kb = resident_kb(process.pid)
                result["peak_kb"] = max(result["peak_kb"], kb)
                if not result["early_kb"] and time.monotonic() - start >= min(EARLY_SECONDS, seconds / 2):
                    result["early_kb"] = kb
                if not result["half_kb"] and time.monotonic() - start >= seconds / 2:
                    result["half_kb"] = kb
                result["end_kb"] = kb
                time.sleep(SAMPLE_SECONDS)
            if not result["crashed"]:
                # Some programs relaunch their whole pool at once and are dark for a moment:
                # look for a few seconds before calling it dark.
                shot = os.path.join(work_dir, name + ".ppm")
                deadline = time.monotonic() + END_LOOK_SECONDS
                while not result["lit"] and time.monotonic() < deadline:
                    result["lit"] = probe.shot(window, shot)
                    time.sleep(0.2)
                probe.close(window)
                result["status"] = demo_window.wait_exit(process, timeout=10)
        finally:
            demo_window.stop(process)
            process.stderr.close()
    if result["crashed"]:
        result["status"] = process.returncode
    if os.path.exists(report):
        with open(report) as f:
            result["frames"] = int(f.readline().split()[1])
    progress.finished(name)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=600, help="time per program (default 10 minutes)")
    parser.add_argument("--parallel", type=int, default=max(2, (os.cpu_count() or 2) // 2))
    parser.add_argument("--growth-kb", type=int, default=2048,
                        help="resident growth over the second half of a run that counts as a leak")
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()

    names = [n for n in NAMES if not args.only or n in args.only]
    with tempfile.TemporaryDirectory(prefix="soak-") as work_dir:
        with Progress(len(names) * args.seconds, "soak", per_item=args.seconds) as progress, \
                concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
            results = list(pool.map(lambda n: soak(args.build, n, args.seconds, work_dir, progress), names))

    lines = [f"Soak run of {args.seconds:g} s per program, {args.parallel} at a time, on "
             f"{platform.node() or 'this machine'} ({os.cpu_count()} cores), "
             f"{datetime.date.today().isoformat()}.",
             "",
             f"| program | frames drawn | resident at {min(EARLY_SECONDS, args.seconds / 2):g} s | at {args.seconds / 2:g} s "
             "| at end | peak | crashed | draws at end | exit |",
             "|---|---|---|---|---|---|---|---|---|"]
    failed = []
    for r in results:
        grew = r["end_kb"] - r["half_kb"] > args.growth_kb
        if r["crashed"] or r["lit"] == 0 or grew or r["status"] != 0:
            failed.append(r["name"])
        lines.append(f"| {r['name']} | {r['frames']} | {r['early_kb']} KB | {r['half_kb']} KB | {r['end_kb']} KB | "
                     f"{r['peak_kb']} KB | "
                     f"{'yes' if r['crashed'] else 'no'} | {'yes' if r['lit'] else 'NO'} ({r['lit']} px) | "
                     f"{r['status']} |")
    table = "\n".join(lines)
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table + "\n")
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed" + (f": {' '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
