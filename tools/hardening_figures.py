"""Load and fault figures of the site's server and the TGA loader, as docs/hardening.md gives them.

usage: hardening_figures.py [--serve web/serve.py] [--loader frame/tga_loader.cpp]

Server: silent connections beyond its descriptor limit (is a new client served, how much CPU the
server spends meanwhile, how many silent ones it closes), and a burst of downloads at once (how
many are served, the slowest). Loader: files whose header claims large images, on sparse files
that hold every pixel (result, peak memory, bytes read), and a pipe. Prints a Markdown table per
part. Point --serve or --loader at an older copy (git show REV:web/serve.py > old.py) to compare.
"""

import argparse
import http.client
import os
import resource
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
from site_server import count_closed  # noqa: E402

CLIENT_SECONDS = 60  # seconds a client waits for a reply before it counts as not served
CLOSE_WAIT_SECONDS = 30  # seconds given to the server to close the silent connections
SILENT_BATCH = 4  # silent connections opened at once: fewer than any listen queue here
BATCH_PAUSE_SECONDS = 0.02  # seconds between two batches
SERVER_DESCRIPTORS = 1024  # the server's open-file limit: the usual default soft limit
SILENT = 1100  # silent connections opened at most: more than the server may hold
BURST = 200  # downloads asked for at once
WASM_BYTES = 1 << 20  # bytes of the file the burst downloads
LOADER_MEMORY_BYTES = 3 << 30  # bytes of address space the loader's driver may use
PIPE_SECONDS = 5  # seconds the loader is given on a pipe before it counts as blocked

# Stand-ins for the GL calls the loader makes, and a main that loads argv[1] and prints the result,
# the peak resident memory (KB) and the bytes read.
DRIVER = r"""
#include <GL/gl.h>
#include <cstdio>
#include <fstream>
#include <string>
#include "frame/frame.h"
#include "frame/tga_loader.h"
GLuint textureIds[kTextureSlots];
static GLuint nextName = 1;
extern "C" {
GLenum glGetError() { return GL_NO_ERROR; }
void glPixelStorei(GLenum, GLint) {}
void glGenTextures(GLsizei, GLuint* names) { *names = nextName++; }
void glBindTexture(GLenum, GLuint) {}
void glTexParameteri(GLenum, GLenum, GLint) {}
void glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*) {}
}
int main(int, char** argv) {
  const int result = loadTgaTexture(argv[1], 6);
  std::string key, peak = "-", rchar, line;
  std::ifstream status("/proc/self/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) peak = std::to_string(std::stol(line.substr(6)));
  }
  std::ifstream io("/proc/self/io");
  while (io >> key >> rchar && key != "rchar:") {}
  std::printf("%d %s %s\n", result, peak.c_str(), rchar.c_str());
}
"""


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def connect_silently(port, pid):
    """Connections that send nothing, opened a batch at a time (so the listen queue never
    overflows) until the server holds all the descriptors it may or SILENT are open."""
    socks = []
    while len(socks) < SILENT and descriptors(pid) < SERVER_DESCRIPTORS:
        for _ in range(SILENT_BATCH):
            sock = socket.socket()
            sock.setblocking(False)
            sock.connect_ex(("127.0.0.1", port))
            socks.append(sock)
        time.sleep(BATCH_PAUSE_SECONDS)  # the server accepts the batch
    return socks


def get(port, path):
    """(status or the error's name, bytes, seconds) of one GET."""
    begin = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=CLIENT_SECONDS)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, len(response.read()), time.monotonic() - begin
    except (OSError, http.client.HTTPException) as error:
        return type(error).__name__, 0, time.monotonic() - begin
    finally:
        connection.close()


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start(serve, site):
    process = subprocess.Popen([sys.executable, serve, site, "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    port = int(process.stdout.readline().strip().rsplit(":", 1)[1].rstrip("/"))
    return process, port


def server_figures(serve, site):
    rows = []
    process, port = start(serve, site)
    resource.prlimit(process.pid, resource.RLIMIT_NOFILE, (SERVER_DESCRIPTORS, SERVER_DESCRIPTORS))
    silent = connect_silently(port, process.pid)
    held = descriptors(process.pid)
    cpu_before = cpu_seconds(process.pid)
    status, _, seconds = get(port, "/index.html")
    cpu = cpu_seconds(process.pid) - cpu_before
    rows.append(("silent connections opened", len(silent)))
    rows.append(("server descriptors then in use (its limit: 1024)", held))
    rows.append(("a new client's request", f"{status} after {seconds:.1f} s"))
    rows.append(("server CPU time while that client waited", f"{cpu:.1f} s"))
    closed = count_closed(silent, CLOSE_WAIT_SECONDS)  # counted from the client's reply on
    rows.append((f"silent connections closed by the server within a further {CLOSE_WAIT_SECONDS} s", closed))
    process.terminate()
    process.wait()

    process, port = start(serve, site)
    results = [None] * BURST

    def download(i):
        results[i] = get(port, "/program.wasm")

    threads = [threading.Thread(target=download, args=(i,)) for i in range(BURST)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    served = [r for r in results if r[0] == 200 and r[1] == WASM_BYTES]
    times = sorted(r[2] for r in results)
    rows.append((f"{BURST} downloads of 1 MB at once: served in full", f"{len(served)} of {BURST}"))
    rows.append(("median and slowest download", f"{statistics.median(times):.2f} s, {times[-1]:.2f} s"))
    process.terminate()
    process.wait()
    return rows


def loader_figures(loader, work):
    driver = os.path.join(work, "driver")
    with open(driver + ".cpp", "w") as file:
        file.write(DRIVER)
    subprocess.run(["c++", "-std=c++20", "-O2", "-I", ROOT, driver + ".cpp", loader, "-o", driver], check=True)

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (LOADER_MEMORY_BYTES, LOADER_MEMORY_BYTES))

    rows = []
    for width, height in [(4096, 4096), (4097, 1), (8192, 8192), (16384, 16384), (65535, 65535)]:
        path = os.path.join(work, f"{width}x{height}.tga")
        with open(path, "wb") as file:
            file.write(bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", width, height, 32, 0))
            file.truncate(18 + width * height * 4)  # sparse: every pixel there, no disk taken
        run = subprocess.run([driver, path], capture_output=True, text=True, preexec_fn=limited)
        result, peak, read = run.stdout.split() if run.returncode == 0 else ("crashed", "-", "-")
        rows.append((f"{width} x {height}, 32 bits, every pixel in the file", result, f"{int(peak) / 1024:.1f} MB" if peak != "-" else "-",
                     f"{int(read) / 2**20:.1f} MB" if read != "-" else "-"))
        os.unlink(path)
    pipe = os.path.join(work, "pipe.tga")
    os.mkfifo(pipe)
    try:
        run = subprocess.run([driver, pipe], capture_output=True, text=True, timeout=PIPE_SECONDS)
        rows.append(("a pipe with no writer", run.stdout.split()[0], "-", "-"))
    except subprocess.TimeoutExpired:
        rows.append(("a pipe with no writer", f"still waiting after {PIPE_SECONDS} s", "-", "-"))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--serve", default=os.path.join(ROOT, "web", "serve.py"))
    parser.add_argument("--loader", default=os.path.join(ROOT, "frame", "tga_loader.cpp"))
    arguments = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # this client holds every silent connection

    with tempfile.TemporaryDirectory(prefix="hardening_") as work:
        site = os.path.join(work, "site")
        os.makedirs(site)
        with open(os.path.join(site, "index.html"), "w") as file:
            file.write("<p>index</p>")
        with open(os.path.join(site, "program.wasm"), "wb") as file:
            file.write(bytes(WASM_BYTES))
        print(f"Server ({os.path.relpath(arguments.serve, ROOT)}):\n\n| what | figure |\n|---|---|")
        for what, figure in server_figures(arguments.serve, site):
            print(f"| {what} | {figure} |")
        print(f"\nLoader ({os.path.relpath(arguments.loader, ROOT)}):\n")
        print("| file | result | peak resident | bytes read |\n|---|---|---|---|")
        for row in loader_figures(arguments.loader, work):
            print("| " + " | ".join(str(cell) for cell in row) + " |")


if __name__ == "__main__":
    main()
