"""The gallery repeats: tools/gallery.py run twice gives byte-identical pictures and animations,
so a package built twice, or by someone else, holds the same gallery.

usage: gallery_repeat_test.py <build dir> <work dir> <program> ...
"""

import filecmp
import os
import shutil
import subprocess
import sys

GALLERY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gallery.py")


def main():
    build, work, *names = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    runs = [os.path.join(work, f"run{index}") for index in (1, 2)]
    for out in runs:
        result = subprocess.run([sys.executable, GALLERY, "--build", build, "--out", out, "--no-readme",
                                 "--only", *names], capture_output=True, text=True)
        print(result.stdout, end="")
        if result.returncode != 0:
            print(f"FAILED gallery.py ended with status {result.returncode}: {result.stderr.strip()}")
            return 1
        if "\r" in result.stdout + result.stderr:
            print("FAILED gallery.py drew its progress line into a log (not a terminal)")
            return 1
    files = sorted(f"{name}.{kind}" for name in names for kind in ("png", "gif"))
    _same, differ, missing = filecmp.cmpfiles(*runs, files, shallow=False)
    for name in differ:
        print(f"FAILED {name} differs between two runs ({os.path.join(runs[0], name)}, {os.path.join(runs[1], name)})")
    for name in missing:
        print(f"FAILED {name} was not written")
    failed = len(differ) + len(missing)
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
