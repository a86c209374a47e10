"""Test of the site's server (web/serve.py) against hostile clients, on a small site of its own.

usage: serve_test.py

Checks the status every kind of request gets (files, ways out of the site, names that are no file,
other methods), that a request's headers are bounded (431 past 64 KB in all), that silent and
trickling connections are closed while others are served, that the server recovers when they have
taken every descriptor, that a burst of downloads is served in full, that bad arguments get a usage line and exit status 2, and that Ctrl-C stops it quietly.
"""

import concurrent.futures
import http.client
import os
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "browser"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
from checklist import Checks  # noqa: E402
from site_server import SERVE, SiteServer, count_closed  # noqa: E402

CLIENT_SECONDS = 60  # seconds a client waits for a reply or a close: far above the server's limits
IDLE_CONNECTIONS = 300  # connections opened that never send a byte
DESCRIPTOR_LIMIT = 64  # open files the server may have in the exhaustion check
BURST = 200  # downloads asked for at once, as a page with many parts does
WASM_BYTES = 1 << 20  # bytes of the program file the burst downloads
HEADER_LINE = "X-Filler: " + "x" * 4000  # one header of about 4 KB
# (headers of that size, status): the server takes 64 KB of headers in all and refuses more
HEADER_BOUND = [(15, 200), (17, 431), (99, 431)]
HUGE_HEADERS = (99, 65000)  # headers and bytes each that once held megabytes a request

# (method, path, status): what each request must get. The site holds index.html, program.wasm,
# docs/ (with a page), gallery/ (no index), a pipe, and links to a file and a folder outside it.
REQUESTS = [
    ("GET", "/", 200),
    ("GET", "/index.html", 200),
    ("HEAD", "/index.html", 200),
    ("GET", "/docs/page.txt", 200),
    ("GET", "/docs", 301),  # to docs/, as a directory's address ends
    ("GET", "/index.html/", 404),  # a file with a trailing slash: its relative links would break
    ("GET", "/docs/page.txt/", 404),
    ("GET", "/link-out", 404),  # a link to a file outside the site
    ("GET", "/folder-out/secret.txt", 404),  # through a link to a folder outside it
    ("GET", "/%00", 404),
    ("GET", "/index.html%00", 404),
    ("GET", "/index.html%00.txt", 404),
    ("GET", "/%ed%a0%80", 404),  # a lone surrogate: no file name holds it
    ("GET", "/%ff", 404),  # no UTF-8 at all
    ("GET", "/pipe", 404),  # no file to read to its end
    ("GET", "/gallery/", 404),  # no listing
    ("GET", "/../secret.txt", 404),
    ("GET", "/%2e%2e/secret.txt", 404),
    ("GET", "/missing.html", 404),
    ("POST", "/index.html", 501),
    ("DELETE", "/index.html", 501),
]

# (arguments after the site, or None for none at all; exit status; what stderr must say)
ARGUMENTS = [
    (None, 2, "usage: serve.py"),
    (["abc"], 2, "usage: serve.py"),
    (["70000"], 2, "usage: serve.py"),
    (["-1"], 2, "usage: serve.py"),
    (["8000", "extra"], 2, "usage: serve.py"),
]

CTRL_C_RUNS = 5  # runs in which Ctrl-C comes once the server is serving

check = Checks()


def make_site(root):
    """The site and, beside it, what lies outside it; returns the site's directory."""
    site = os.path.join(root, "site")
    outside = os.path.join(root, "outside")
    os.makedirs(os.path.join(site, "docs"))
    os.makedirs(os.path.join(site, "gallery"))
    os.makedirs(outside)
    for path, text in [("site/index.html", "<p>index</p>"), ("site/docs/page.txt", "page"),
                       ("site/gallery/a.png", "png"), ("outside/secret.txt", "secret"), ("secret.txt", "secret")]:
        with open(os.path.join(root, path), "w") as file:
            file.write(text)
    with open(os.path.join(site, "program.wasm"), "wb") as file:
        file.write(bytes(range(256)) * (WASM_BYTES // 256))
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(site, "link-out"))
    os.symlink(outside, os.path.join(site, "folder-out"))
    os.mkfifo(os.path.join(site, "pipe"))
    return site


def start(site, descriptor_limit=None):
    """serve.py on a free port, its stderr kept, once serving with at most descriptor_limit open
    files if given; returns the process and its port."""
    process = subprocess.Popen([sys.executable, SERVE, site, "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    port = int(process.stdout.readline().strip().rsplit(":", 1)[1].rstrip("/"))
    if descriptor_limit:
        resource.prlimit(process.pid, resource.RLIMIT_NOFILE, (descriptor_limit, descriptor_limit))
    return process, port


def stop(process):
    """Stops the server and returns what it wrote on stderr."""
    process.send_signal(signal.SIGTERM)
    _, errors = process.communicate()
    return errors


def request(port, method, path):
    """The status and body length of one request, or the exception it ended with."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=CLIENT_SECONDS)
    try:
        connection.request(method, path)
        response = connection.getresponse()
        return response.status, len(response.read())
    except (OSError, http.client.HTTPException) as error:
        return error, 0
    finally:
        connection.close()


def trickle(sock, stop_event):
    """Sends a request one byte a second, never finishing its headers."""
    sock.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\n")
    while not stop_event.wait(1):
        try:
            sock.sendall(b"X")
        except OSError:
            return


def check_requests(site):
    process, port = start(site)
    for method, path, expected in REQUESTS:
        status, _ = request(port, method, path)
        check(status == expected, f"{method} {path} answers {expected} (got {status})")
    check(stop(process) == "", "no traceback or message on stderr for any of them")


def raw_status(port, head):
    """The status line a request whose head is `head` gets, and whether the connection then closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=CLIENT_SECONDS) as sock:
        try:
            sock.sendall(head.encode("ascii"))
        except OSError:
            pass  # closed while sending the rest: the answer is already on its way
        reply = b""
        while True:
            try:
                chunk = sock.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            reply += chunk
        return reply.split(b"\r\n", 1)[0].decode("latin-1")


def check_header_bound(site):
    process, port = start(site)
    for count, expected in HEADER_BOUND:
        head = "GET /index.html HTTP/1.1\r\nHost: x\r\n" + f"{HEADER_LINE}\r\n" * count + "Connection: close\r\n\r\n"
        status = raw_status(port, head)
        check(status.split(" ")[1:2] == [str(expected)],
              f"{count} headers of {len(HEADER_LINE)} bytes ({len(head) // 1024} KB): {expected} (got {status!r})")
    count, size = HUGE_HEADERS
    heads = ["GET / HTTP/1.1\r\nHost: x\r\n" + f"X-{i}: {'y' * size}\r\n" * count + "\r\n" for i in range(8)]
    with concurrent.futures.ThreadPoolExecutor(len(heads)) as pool:
        statuses = list(pool.map(lambda head: raw_status(port, head), heads))
    check(all(" 431 " in status for status in statuses),
          f"{len(heads)} requests at once with {count} headers of {size} bytes each are refused: {set(statuses)}")
    status, _ = request(port, "GET", "/index.html")
    check(status == 200, f"and the server goes on serving (got {status})")
    check(stop(process) == "", "no traceback or message on stderr for headers too large")


def check_slow_clients(site):
    process, port = start(site)
    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(IDLE_CONNECTIONS)]
    slow = socket.create_connection(("127.0.0.1", port))
    stop_trickle = threading.Event()
    threading.Thread(target=trickle, args=(slow, stop_trickle), daemon=True).start()
    status, _ = request(port, "GET", "/index.html")
    check(status == 200, f"a client is served while {IDLE_CONNECTIONS} silent connections are open (got {status})")
    closed = count_closed(idle + [slow], CLIENT_SECONDS)
    stop_trickle.set()
    check(closed == IDLE_CONNECTIONS + 1,
          f"the server closes every silent connection and the trickling one ({closed} of {IDLE_CONNECTIONS + 1})")
    check(stop(process) == "", "no traceback or message on stderr for silent or slow clients")

    # With every descriptor taken by silent connections, a new client is served once they are closed.
    process, port = start(site, DESCRIPTOR_LIMIT)
    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(2 * DESCRIPTOR_LIMIT)]
    status, _ = request(port, "GET", "/index.html")
    check(status == 200, f"a client is served after {2 * DESCRIPTOR_LIMIT} silent connections took every descriptor"
                         f" (got {status})")
    for sock in idle:
        sock.close()
    stop(process)


def check_burst(site):
    process, port = start(site)
    results = [None] * BURST

    def download(i):
        results[i] = request(port, "GET", "/program.wasm")

    threads = [threading.Thread(target=download, args=(i,)) for i in range(BURST)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    served = sum(result == (200, WASM_BYTES) for result in results)
    failures = sorted({str(result[0]) for result in results if result != (200, WASM_BYTES)})
    check(served == BURST, f"{BURST} downloads at once are all served in full ({served}; {', '.join(failures)})")
    check(stop(process) == "", "no traceback or message on stderr for the burst")


def check_arguments(site):
    for arguments, expected, says in ARGUMENTS:
        command = [sys.executable, SERVE] + ([] if arguments is None else [site] + arguments)
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=CLIENT_SECONDS)
        shown = " ".join(arguments) if arguments is not None else "no argument"
        check(run.returncode == expected and says in run.stderr and "Traceback" not in run.stderr,
              f"serve.py {shown}: exit status {expected} and {says!r} (got {run.returncode}: {run.stderr.strip()!r})")
    run = subprocess.run([sys.executable, SERVE, os.path.join(site, "missing")], capture_output=True, text=True,
                         timeout=CLIENT_SECONDS)
    check(run.returncode == 1 and "no site in" in run.stderr, f"a site that is not there is named (got {run.stderr!r})")


def check_ctrl_c(site):
    quiet = ended = 0
    for _ in range(CTRL_C_RUNS):
        process, _ = start(site)
        process.send_signal(signal.SIGINT)
        try:
            _, errors = process.communicate(timeout=CLIENT_SECONDS)
            ended += process.returncode == -signal.SIGINT
            quiet += not errors
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
    check(ended == CTRL_C_RUNS and quiet == CTRL_C_RUNS,
          f"Ctrl-C once serving stops the server with no traceback ({ended} stopped, {quiet} quiet of {CTRL_C_RUNS})")


def main():
    with tempfile.TemporaryDirectory(prefix="serve_test_") as root:
        site = make_site(root)
        with SiteServer(site) as url:  # as the browser tests start it
            check(request(int(url.rsplit(":", 1)[1].rstrip("/")), "GET", "/")[0] == 200,
                  "the browser tests' server starts and serves the index")
        check_requests(site)
        check_header_bound(site)
        check_arguments(site)
        check_ctrl_c(site)
        check_burst(site)
        check_slow_clients(site)
    return check.result("serve")


if __name__ == "__main__":
    sys.exit(main())
