"""Writes the built site as a folder to put on a web host, with precompressed copies.

usage: publish.py <site-dir> <folder> [--brotli-quality N] [--jobs N]

The folder is the site's files as they are, and beside every file that compresses (all but the
pictures) of at least MIN_BYTES a `name.br` (brotli) and a `name.gz` (gzip -9), each kept only when
it is smaller than the file. A host that serves precompressed copies (nginx's `brotli_static` and
`gzip_static`, web/serve.py) sends them to browsers that accept them; any other host serves the
files as they are. Files of the folder the site no longer has are removed; a file whose bytes have
not changed since the last run keeps its copies, so publishing again compresses only what changed,
as long as each copy still decodes to its file: a damaged one is written again.
"""

import argparse
import concurrent.futures
import filecmp
import gzip
import os
import shutil
import subprocess
import sys
import zlib

MIN_BYTES = 1024  # smaller files gain too little to be worth a second request's worth of bytes on disk
UNCOMPRESSED = (".png", ".gif", ".jpg", ".br", ".gz")  # compressed already
BEST_BROTLI = 11  # brotli's best quality; lower ones are quicker, for trees rebuilt often (the tests')
BROTLI_WINDOW = 24  # brotli's largest window that every browser decodes (16 MiB)


def site_files(site):
    """Every file of the site, as paths relative to it, sorted."""
    found = []
    for directory, _, names in os.walk(site):
        for name in names:
            found.append(os.path.relpath(os.path.join(directory, name), site))
    return sorted(found)


def compressible(path):
    return os.path.getsize(path) >= MIN_BYTES and not path.endswith(UNCOMPRESSED)


def keep_if_smaller(path, copy):
    if os.path.getsize(copy) >= os.path.getsize(path):
        os.remove(copy)


def compress(path, brotli_quality):
    """Writes path.br and path.gz beside path (through temporary names, so a stopped run leaves no
    half copy under the real name)."""
    with open(path, "rb") as source, open(path + ".gz.part", "wb") as target:
        # mtime 0 and no name: the same bytes every time
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=target, mtime=0) as packed:
            shutil.copyfileobj(source, packed)
    os.replace(path + ".gz.part", path + ".gz")
    subprocess.run(["brotli", "--force", f"--quality={brotli_quality}", f"--lgwin={BROTLI_WINDOW}",
                    "--output=" + path + ".br.part", path], check=True)
    os.replace(path + ".br.part", path + ".br")
    for copy in (path + ".gz", path + ".br"):
        keep_if_smaller(path, copy)


def decodes_to(copy, path):
    """Whether the compressed copy `copy` decodes to the bytes of `path`: one damaged, cut short or
    left from another version of the file does not."""
    with open(path, "rb") as file:
        source = file.read()
    try:
        if copy.endswith(".gz"):
            with gzip.open(copy) as file:
                return file.read() == source
        run = subprocess.run(["brotli", "--decompress", "--stdout", copy], capture_output=True)
        return run.returncode == 0 and run.stdout == source
    except (OSError, EOFError, gzip.BadGzipFile, zlib.error):
        return False


def publish(site, folder, brotli_quality, jobs):
    files = site_files(site)
    wanted = set(files)
    work = []
    kept = []  # the copies of files that did not change, each checked below
    for name in files:
        source, target = os.path.join(site, name), os.path.join(folder, name)
        unchanged = os.path.isfile(target) and filecmp.cmp(source, target, shallow=False)
        if not unchanged:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(source, target)
        if compressible(target):
            copies = [target + ".br", target + ".gz"]
            wanted.update(name + suffix for suffix in (".br", ".gz"))
            if not unchanged or not any(os.path.exists(copy) for copy in copies):
                for copy in copies:
                    if os.path.exists(copy):
                        os.remove(copy)
                work.append(target)
            else:
                kept.append(target)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        # A file that did not change keeps its copies only if each still decodes to it.
        def damaged(target):
            return any(os.path.exists(copy) and not decodes_to(copy, target) for copy in (target + ".br", target + ".gz"))
        for target, bad in zip(kept, pool.map(damaged, kept)):
            if bad:
                print(f"A copy of {os.path.relpath(target, folder)} does not decode to it: compressed again")
                work.append(target)
        # largest first, so the compiler's big files do not start last
        for _ in pool.map(lambda path: compress(path, brotli_quality), sorted(work, key=os.path.getsize, reverse=True)):
            pass
    for name in site_files(folder):
        if name not in wanted:
            os.remove(os.path.join(folder, name))
    for directory, subdirectories, names in os.walk(folder, topdown=False):
        if not subdirectories and not names and directory != folder:
            os.rmdir(directory)
    return len(work)


def main():
    parser = argparse.ArgumentParser(prog="publish.py", description=__doc__.split("\n")[0])
    parser.add_argument("site", help="the built site (build-web/site)")
    parser.add_argument("folder", help="the folder to write")
    parser.add_argument("--brotli-quality", type=int, default=BEST_BROTLI, choices=range(0, 12), metavar="0-11")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    arguments = parser.parse_args()
    if not os.path.isfile(os.path.join(arguments.site, "index.html")):
        sys.exit(f"publish.py: no site in {arguments.site} (build it first)")
    site, folder = os.path.realpath(arguments.site), os.path.realpath(arguments.folder)
    if folder == site or folder.startswith(site + os.sep) or site.startswith(folder + os.sep):
        sys.exit("publish.py: the folder must lie outside the site, and the site outside it")
    os.makedirs(folder, exist_ok=True)
    compressed = publish(site, folder, arguments.brotli_quality, max(1, arguments.jobs))
    print(f"Published {site} in {folder} ({compressed} files compressed again)")


if __name__ == "__main__":
    main()
