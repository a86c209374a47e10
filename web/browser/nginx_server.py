"""The published site served by nginx under /particles/ for one test, as a web host serves it.

    with NginxServer(folder) as url: ...   # url is "http://127.0.0.1:PORT/particles/"

nginx runs in the foreground from the configuration kept beside this file, on a free loopback port,
with its pid, logs and temporary files in a directory of its own, and is stopped by its pid.
`access_log()` reads what each request was sent (see nginx.conf).
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

NGINX = "/usr/sbin/nginx"
CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nginx.conf")
BASE = "/particles/"  # where the site lies on the host
START_SECONDS = 10  # seconds nginx may take to answer on its port
ATTEMPTS = 3  # ports tried: another process may take the free one before nginx does


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class NginxServer:
    def __init__(self, folder):
        self.folder = os.path.realpath(folder)
        self.process = None

    def __enter__(self):
        self.prefix = tempfile.mkdtemp(prefix="nginx-site-")
        with open(CONFIG, encoding="utf-8") as file:
            template = file.read()
        for _ in range(ATTEMPTS):
            self.port = free_port()
            config = (template.replace("@PREFIX@", self.prefix).replace("@SITE@", self.folder)
                      .replace("@PORT@", str(self.port))
                      .replace("@USER@", "user root;" if os.geteuid() == 0 else ""))
            path = os.path.join(self.prefix, "nginx.conf")
            with open(path, "w", encoding="utf-8") as file:
                file.write(config)
            self.process = subprocess.Popen([NGINX, "-p", self.prefix, "-c", path, "-e", os.path.join(self.prefix, "error.log")],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            deadline = time.monotonic() + START_SECONDS
            while time.monotonic() < deadline and self.process.poll() is None and not answers(self.port):
                time.sleep(0.05)
            if self.process.poll() is None and answers(self.port):
                return f"http://127.0.0.1:{self.port}{BASE}"
            self.stop()
        errors = self.error_log()
        self.__exit__()
        raise RuntimeError(f"nginx did not start for {self.folder}: {errors}")

    def stop(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGQUIT)  # nginx's graceful stop: its workers end with it
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self.process:
            self.process.stderr.close()
        self.process = None

    def error_log(self):
        try:
            with open(os.path.join(self.prefix, "error.log"), encoding="utf-8", errors="replace") as file:
                return file.read()[-2000:]
        except OSError:
            return ""

    def access_log(self):
        """[(path, status, bytes sent with headers, body bytes, content coding)] so far."""
        entries = []
        try:
            with open(os.path.join(self.prefix, "access.log"), encoding="utf-8") as file:
                for line in file:
                    path, status, sent, body, coding = line.split(" ", 4)
                    entries.append((path, int(status), int(sent), int(body), coding.strip().strip('"')))
        except OSError:
            pass
        return entries

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.prefix, ignore_errors=True)
