"""The site as a web host serves it, measured in headless Chromium: the bytes a first visit to a
page, its first Run and a return visit's first Run take over the network, and how long those Runs
take, on a network throttled to 20 Mbit/s by the DevTools protocol and unthrottled.

usage: site_bench.py <published-dir> [--doc FILE ...]

<published-dir> is what `./run-web --publish DIR` writes. nginx serves it at /particles/ (as the
tests do, web/browser/nginx_server.py); its access log says which files each step fetched, and the
bytes are those files' as sent plain, as their .gz copy and as their .br copy (the bytes nginx sent
for a 304 are left out: a few hundred bytes of headers). With --doc, the "site" section of each
file is replaced by the figures.
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web", "editor", "tests"))
sys.path.insert(0, os.path.join(ROOT, "web", "browser"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
from doc_sections import write_section  # noqa: E402
from editor_page import EditorTab, chromium  # noqa: E402
from frame_rate import machine_line  # noqa: E402
from nginx_server import BASE, NginxServer  # noqa: E402

SECTION = "site"
MBIT = 20  # the throttled network: 20 Mbit/s down and up
LATENCY_MS = 20  # and its round trip
RUNS = 3  # rounds of each timing; the median is given
LOAD = os.getloadavg()  # the machine's load when the measuring starts
COMPILER = "/editor/clang/"
COUNT = re.compile(r"kParticleCount = \d+;")


def throttle_everything(browser, stop):
    """Throttles every target the browser attaches (pages, their workers, the service worker) as
    it appears, until `stop` is set. Targets are not held at their start for it (holding them
    stalled page loads): a target's first requests may go unthrottled, but the compiler is fetched
    by the service worker, which starts long before a Run."""
    conditions = {"offline": False, "latency": LATENCY_MS, "downloadThroughput": MBIT * 1e6 / 8,
                  "uploadThroughput": MBIT * 1e6 / 8}
    browser.send("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": False, "flatten": True})
    sessions = [None]  # the browser's, then every attached target's: each says when its own children attach

    def apply():
        while not stop.is_set():
            for session in list(sessions):
                try:
                    event = browser._event_queue(session).get(timeout=0.02)
                except Exception:
                    continue
                if event.get("method") != "Target.attachedToTarget":
                    continue
                child = event["params"]["sessionId"]
                sessions.append(child)
                for method, params in (("Network.enable", {}), ("Network.emulateNetworkConditions", conditions),
                                       ("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": False, "flatten": True})):
                    try:
                        browser.send(method, params, child, timeout=5)
                    except chromium.BrowserError:
                        pass

    thread = threading.Thread(target=apply, daemon=True)
    thread.start()
    return conditions


def run_edit(tab, program, count):
    path = f"programs/{program}.cpp"
    tab.replace(path, COUNT.search(tab.source(path)).group(0), f"kParticleCount = {count};")
    status = tab.run()
    if "Running your edit" not in status:
        raise RuntimeError(f"the edit did not run: {status}")
    return tab.evaluate("sourceEditor.timings.at(-1)")["firstFrameMs"]


def timed_wait(tab, condition, seconds=120):
    """ms until `condition` holds in `tab` (None if it never did)."""
    start = time.monotonic()
    return (time.monotonic() - start) * 1000 if tab.wait_for(condition, seconds) else None


def sizes(folder, entries):
    """(plain, gzip, brotli) body bytes of the files `entries` fetched with a 200, from the folder."""
    totals = [0, 0, 0]
    for path, status, _, _, _ in entries:
        if status != 200:
            continue
        local = os.path.join(folder, path.split("?")[0][len(BASE):] or "index.html")
        if local.endswith("/"):
            local += "index.html"
        plain = os.path.getsize(local)
        for i, suffix in enumerate(("", ".gz", ".br")):
            totals[i] += os.path.getsize(local + suffix) if suffix and os.path.exists(local + suffix) else plain
    return totals


def compiler_sent(entries):
    return sum(body for path, _, _, body, _ in entries if COMPILER in path)


def visit(server, folder, throttled):
    """One round: a first visit, its first Run, a second page's first Run, then a return visit."""
    profile = tempfile.mkdtemp(prefix="site-bench-profile-")
    result = {}
    try:
        stop = threading.Event()
        with chromium.Browser(profile=profile) as browser:
            if throttled:
                throttle_everything(browser, stop)
            mark = len(server.access_log())
            tab = EditorTab(browser, server.url, "particles01")
            tab.wait_for("navigator.serviceWorker.controller !== null", 60)
            time.sleep(1)  # the worker keeps what the page loaded before it took charge
            log = server.access_log()
            result["visit"] = sizes(folder, log[mark:])
            mark = len(log)
            result["first_run_ms"] = run_edit(tab, "particles01", 900)
            log = server.access_log()
            result["first_run"] = sizes(folder, log[mark:])
            result["first_run_compiler_sent"] = compiler_sent(log[mark:])
            mark = len(log)
            second = EditorTab(browser, server.url, "particles05")
            # A reader takes a few seconds over an edit, in which the opened editor starts the kept compiler.
            result["second_page_warm_ms"] = timed_wait(second, "sourceEditor.warmedUp")
            result["second_page_ms"] = run_edit(second, "particles05", 90)
            result["second_page_compiler_sent"] = compiler_sent(server.access_log()[mark:])
            stop.set()
        stop = threading.Event()
        with chromium.Browser(profile=profile) as browser:
            if throttled:
                throttle_everything(browser, stop)
            mark = len(server.access_log())
            tab = EditorTab(browser, server.url, "particles01")
            result["return_ms"] = run_edit(tab, "particles01", 800)
            log = server.access_log()
            result["return"] = sizes(folder, log[mark:])
            result["return_compiler_sent"] = compiler_sent(log[mark:])
            stop.set()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return result


def mb(n):
    return f"{n / 1e6:.1f} MB" if n >= 1e6 else f"{n / 1e3:.0f} kB"


def seconds(values):
    return f"{statistics.median(values) / 1000:.2f} s ({min(values) / 1000:.2f} – {max(values) / 1000:.2f})"


def report(rounds, folder):
    plain = [r for r in rounds if not r["throttled"]]
    slow = [r for r in rounds if r["throttled"]]
    first = plain[0]
    lines = [
        f"Measured on {time.strftime('%Y-%m-%d')} by `web/bench/site_bench.py` on {machine_line()}: the site as "
        f"`./run-web --publish` writes it, served by nginx at `/particles/` with `gzip_static` and `brotli_static`, "
        f"each round in a fresh browser profile; median of {len(plain)} rounds (range). The machine is shared: "
        f"load average {LOAD[0]:.0f} at the start, {os.getloadavg()[0]:.0f} at the end.",
        "",
        "| bytes over the network | plain | gzip | brotli |",
        "|---|---|---|---|",
    ]
    for key, label in (("visit", "first visit to `particles01.html`, the editor opened"), ("first_run", "its first Run (the compiler and the program's files)"),
                       ("return", "return visit, browser restarted, and its first Run")):
        lines.append(f"| {label} | " + " | ".join(mb(n) for n in first[key]) + " |")
    lines += [
        "",
        "Bytes are the bodies of the files nginx answered with 200, as each coding sends them; a return "
        "visit's requests are all answered 304 (headers only) or from the service worker's cache.",
        "",
        f"Compiler bytes nginx sent: first Run {mb(statistics.median(r['first_run_compiler_sent'] for r in plain))}, "
        f"first Run on a second page {statistics.median(r['second_page_compiler_sent'] for r in plain):,.0f} B, "
        f"return visit {statistics.median(r['return_compiler_sent'] for r in plain):,.0f} B.",
        "",
        "| from Run to the edited program's first frame | unthrottled | "
        f"{MBIT} Mbit/s, {LATENCY_MS} ms (DevTools emulation) |",
        "|---|---|---|",
        f"| first Run of a first visit | {seconds([r['first_run_ms'] for r in plain])} | {seconds([r['first_run_ms'] for r in slow]) if slow else '—'} |",
        f"| a second page, from opening the editor to the kept compiler started (no Run yet) | {seconds([r['second_page_warm_ms'] for r in plain])} | {seconds([r['second_page_warm_ms'] for r in slow]) if slow else '—'} |",
        f"| first Run on a second page, after one Run | {seconds([r['second_page_ms'] for r in plain])} | {seconds([r['second_page_ms'] for r in slow]) if slow else '—'} |",
        f"| first Run of a return visit | {seconds([r['return_ms'] for r in plain])} | {seconds([r['return_ms'] for r in slow]) if slow else '—'} |",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("published")
    parser.add_argument("--doc", action="append", default=[])
    parser.add_argument("--rounds", type=int, default=RUNS)
    args = parser.parse_args()
    rounds = []
    server = NginxServer(args.published)
    server.url = server.__enter__()
    try:
        for n in range(args.rounds):
            for throttled in (False, True):
                result = visit(server, os.path.realpath(args.published), throttled)
                result["throttled"] = throttled
                rounds.append(result)
                print({k: v for k, v in result.items()}, flush=True)
    finally:
        server.__exit__()
    text = report(rounds, args.published)
    print(text)
    for path in args.doc:
        write_section(path, SECTION, text)


if __name__ == "__main__":
    main()
