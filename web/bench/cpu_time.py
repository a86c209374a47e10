"""The processor time a command takes, with every process it starts: run as their subreaper, so
the processes a browser leaves behind when it exits are waited for and counted too (a shell's
`time` counts only the ones their parents waited for, and Chromium's are not).

usage: cpu_time.py <command> [<argument>...]

Prints, after the command's own output, one line: "cpu: <user> s user, <sys> s system, <wall> s
wall"; exits with the command's status.
"""

import ctypes
import os
import resource
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def main():
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit(f"prctl: {os.strerror(ctypes.get_errno())}")
    started = time.monotonic()
    command = subprocess.Popen(sys.argv[1:])
    status = None
    while True:
        try:
            pid, code = os.wait()
        except ChildProcessError:
            break
        if pid == command.pid:
            status = os.waitstatus_to_exitcode(code)
            command.returncode = status
    wall = time.monotonic() - started
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"cpu: {usage.ru_utime:.1f} s user, {usage.ru_stime:.1f} s system, {wall:.1f} s wall", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
