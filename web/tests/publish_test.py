"""Test of the published folder and how servers send its precompressed copies, on a small site.

usage: publish_test.py

Checks that web/publish.py writes .br and .gz copies beside the large files that compress and only
those, each decoding to the file; that publishing again compresses only what changed (or what no
longer decodes to its file) and drops what the site no longer has; and that web/serve.py and nginx (at /particles/) both send the copy a
browser's Accept-Encoding asks for, with the file's own type, and the file itself to one that
accepts neither. And that the service worker web/offline/build_offline.py writes into a site names
its caches anew when the site's files or the compiler's change, so a new build replaces what
browsers keep, and is left as it was by a build that changed nothing.
"""

import re

import gzip
import os
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(WEB, "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(WEB), "tools"))
from checklist import Checks  # noqa: E402
from nginx_server import NginxServer  # noqa: E402
from site_server import SiteServer  # noqa: E402

PUBLISH = os.path.join(WEB, "publish.py")
BUILD_OFFLINE = os.path.join(WEB, "offline", "build_offline.py")
CACHE_NAME = re.compile(r'"(particles-(?:site|compiler)-[^"]*)"')  # the worker's two cache names
check = Checks()

SCRIPT = ("export const frames = [" + ", ".join(str(i * i) for i in range(2000)) + "];\n").encode()
SITE = {  # name: bytes
    "index.html": b"<!doctype html><title>t</title>" + b"<p>particles</p>" * 200,
    "runtime/worker.js": SCRIPT,
    "small.css": b"body { color: white }\n",  # too small to be worth a copy
    "gallery/p.png": os.urandom(4096),  # a picture: compressed already
}
COMPRESSED = {"index.html", "runtime/worker.js"}

# (Accept-Encoding, the coding sent)
CODINGS = [
    ("gzip, deflate, br, zstd", "br"),
    ("gzip", "gzip"),
    ("br;q=0, gzip", "gzip"),
    ("identity", None),
    ("", None),
]


def write_site(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)


def publish(site, folder):
    run = subprocess.run([sys.executable, PUBLISH, site, folder, "--brotli-quality", "5"], capture_output=True, text=True)
    check(run.returncode == 0, f"publish.py succeeds ({run.stderr.strip()})")
    return run.stdout


def decoded(path):
    if path.endswith(".gz"):
        with gzip.open(path) as file:
            return file.read()
    return subprocess.run(["brotli", "--decompress", "--stdout", path], capture_output=True, check=True).stdout


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names)


def check_folder(site, folder):
    publish(site, folder)
    expected = sorted([*SITE, *(name + suffix for name in COMPRESSED for suffix in (".br", ".gz"))])
    check(listing(folder) == expected, f"the folder holds the site and a .br and a .gz of each large text file ({listing(folder)})")
    for name in COMPRESSED:
        for suffix in (".br", ".gz"):
            check(decoded(os.path.join(folder, name + suffix)) == SITE[name], f"{name}{suffix} decodes to {name}")

    kept = os.stat(os.path.join(folder, "index.html.br")).st_mtime_ns
    changed = SCRIPT.replace(b"0, 1", b"7, 1")
    write_site(site, {"runtime/worker.js": changed})
    os.remove(os.path.join(site, "small.css"))
    publish(site, folder)
    check(decoded(os.path.join(folder, "runtime/worker.js.br")) == changed, "a changed file gets new copies")
    check(os.stat(os.path.join(folder, "index.html.br")).st_mtime_ns == kept, "an unchanged file keeps its copies")
    check(not os.path.exists(os.path.join(folder, "small.css")), "a file the site no longer has is removed")
    write_site(site, {"runtime/worker.js": SCRIPT, "small.css": SITE["small.css"]})
    publish(site, folder)
    # Copies damaged in the folder (the file itself unchanged) are written again, each named.
    damaged = {"runtime/worker.js.br": b"not brotli at all", "index.html.gz": gzip.compress(b"another file")}
    write_site(folder, damaged)
    said = publish(site, folder)
    for name in damaged:
        check(decoded(os.path.join(folder, name)) == SITE[name.rsplit(".", 1)[0]] and name.rsplit(".", 1)[0] in said,
              f"a damaged {name} is compressed again, and said so ({said.strip()!r})")


def get(url, accept):
    request = urllib.request.Request(url, headers={"Accept-Encoding": accept})
    with urllib.request.urlopen(request, timeout=30) as response:
        return response.headers, response.read()


def check_served(server, folder):
    with server(folder) as url:
        name = server.__name__
        for accept, coding in CODINGS:
            headers, body = get(url + "runtime/worker.js", accept)
            sent = headers.get("Content-Encoding")
            unpacked = {None: lambda b: b, "gzip": gzip.decompress,
                        "br": lambda b: subprocess.run(["brotli", "-d", "-c"], input=b, capture_output=True).stdout}[sent](body)
            check(sent == coding and unpacked == SCRIPT and headers.get("Content-Type", "").startswith("text/javascript"),
                  f"{name}: Accept-Encoding {accept!r} gets {coding or 'the file itself'} (got {sent}, "
                  f"{headers.get('Content-Type')}, {'the file' if unpacked == SCRIPT else 'other bytes'})")
            check("Accept-Encoding" in headers.get("Vary", ""), f"{name}: says it varies by Accept-Encoding ({headers.get('Vary')})")
        headers, body = get(url + "small.css", "gzip, br")
        check(headers.get("Content-Encoding") is None and body == SITE["small.css"], f"{name}: a file without copies is sent as it is")


def worker_names(site):
    """Writes the site's service worker; its two cache names (site's, compiler's) and its mtime."""
    run = subprocess.run([sys.executable, BUILD_OFFLINE, site], capture_output=True, text=True)
    check(run.returncode == 0, f"build_offline.py succeeds ({run.stderr.strip()})")
    path = os.path.join(site, "service-worker.js")
    with open(path, encoding="utf-8") as file:
        return tuple(CACHE_NAME.findall(file.read())), os.stat(path).st_mtime_ns


def check_worker(site):
    write_site(site, {"index.html": b"<p>one</p>", "editor/clang/bundle.js": b"// compiler"})
    names, written = worker_names(site)
    check(len(names) == 2 and not any("@" in name for name in names), f"the worker names its two caches ({names})")
    again, rewritten = worker_names(site)
    check(again == names and rewritten == written, "a build that changed nothing leaves the worker as it was")
    write_site(site, {"index.html": b"<p>two</p>"})
    page, _ = worker_names(site)
    check(page[0] != names[0] and page[1] == names[1], f"a changed page names a new site cache, the compiler's kept ({page})")
    write_site(site, {"editor/clang/bundle.js": b"// another compiler"})
    compiler, _ = worker_names(site)
    check(compiler[0] == page[0] and compiler[1] != page[1], f"a changed compiler names a new compiler cache ({compiler})")


def main():
    with tempfile.TemporaryDirectory() as temp:
        check_worker(os.path.join(temp, "offline-site"))
        site, folder = os.path.join(temp, "site"), os.path.join(temp, "published")
        write_site(site, SITE)
        check_folder(site, folder)
        check_served(SiteServer, folder)
        check_served(NginxServer, folder)
    return check.result("publish")


if __name__ == "__main__":
    sys.exit(main())
