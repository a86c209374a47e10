"""Puts the service worker into the built site: service-worker.js at its root, with the hashes of
what it keeps, and the script the pages register it with.

usage: build_offline.py <site-dir>

The site's hash covers every file but the compiler's and the worker itself, the compiler's hash its
files (editor/clang/): a new build with any change is a new worker, which drops the old copies.
"""

import hashlib
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from facts import COMPILER_DIR as COMPILER  # noqa: E402

WORKER = "service-worker.js"


def digest(site, names):
    hashed = hashlib.sha256()
    for name in names:
        hashed.update(name.encode() + b"\0")
        with open(os.path.join(site, name), "rb") as file:
            for block in iter(lambda: file.read(1 << 20), b""):
                hashed.update(block)
    return hashed.hexdigest()[:16]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    site = sys.argv[1]
    os.makedirs(os.path.join(site, "offline"), exist_ok=True)
    shutil.copyfile(os.path.join(HERE, "register.mjs"), os.path.join(site, "offline", "register.mjs"))
    names = sorted(
        os.path.relpath(os.path.join(directory, name), site).replace(os.sep, "/")
        for directory, _, files in os.walk(site) for name in files
    )
    compiler = [name for name in names if name.startswith(COMPILER)]
    rest = [name for name in names if not name.startswith(COMPILER) and name != WORKER]
    with open(os.path.join(HERE, "service_worker.js"), encoding="utf-8") as file:
        text = file.read()
    text = text.replace("@SITE_HASH@", digest(site, rest)).replace("@COMPILER_HASH@", digest(site, compiler))
    path = os.path.join(site, WORKER)
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
    if old != text:  # the same build leaves the worker as it was
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


if __name__ == "__main__":
    main()
