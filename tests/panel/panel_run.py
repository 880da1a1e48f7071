"""What the panel's tests share: the probe's panel and the lab host under
Wine, each with its output read line by line, and HTTP requests made as
the test wants them (any Host, any Origin, any body).

    panel = Panel(PROBE, ["--dll", DLL, "panel"])   # waits for the address
    status, headers, body = panel.request("GET", "/state")
    host = Host(HOST_EXE, LAB_DLL, pulse=20)       # FANTOMIO_VIEW=on
    host.ask("sb 0 1")                              # its answer line
"""
import http.client
import json
import os
import queue
import re
import signal
import subprocess
import threading
import time


def wine_env(extra=None):
    env = dict(os.environ, WINEDEBUG="-all")
    env.update(extra or {})
    return env


class Process:
    """A program under Wine, its standard output read line by line."""

    def __init__(self, args, env=None, stdin=subprocess.DEVNULL):
        self.args = args
        self.proc = subprocess.Popen(["wine"] + args, stdin=stdin, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=wine_env(env))
        self.lines = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines.put),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errors.append),
                         daemon=True).start()

    @staticmethod
    def _read(stream, put):
        for raw in iter(stream.readline, b""):
            put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        put(None)

    def line(self, timeout=15):
        """The next line of standard output, None at its end."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"{self.args[0]}: no line within {timeout} s") from None

    def stderr(self):
        return "\n".join(e for e in self.errors if e is not None)

    def wait(self, timeout=15):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        """Ctrl+C, as a console gives it; the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Panel(Process):
    """fantomio-probe ... panel ...: serving once its address is printed."""

    ADDRESS = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$")

    def __init__(self, probe, args, env=None):
        super().__init__([probe] + args, env)
        first = self.line(30)
        m = self.ADDRESS.match(first or "")
        if not m:
            self.kill()
            raise RuntimeError(f"panel printed {first!r}, not its address; stderr: {self.stderr()}")
        self.address = first
        self.port, self.token = int(m.group(1)), m.group(2)
        self.about = self.line()

    def request(self, method, path, body=None, headers=None, host=None, token=True):
        """One request on a connection of its own: (status, headers, body).
        path gets ?token=... unless token is False; host is the Host
        header (127.0.0.1:PORT unless given); a dict body is sent as JSON."""
        if token and method == "GET":
            path += ("&" if "?" in path else "?") + "token=" + self.token
        hdrs = {"Host": host or f"127.0.0.1:{self.port}"}
        if isinstance(body, dict):
            body = json.dumps(body).encode()
            hdrs["Content-Type"] = "application/json"
        elif isinstance(body, str):
            body = body.encode()
        hdrs.update(headers or {})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            for k, v in hdrs.items():
                conn.putheader(k, v)
            if body is not None:
                conn.putheader("Content-Length", str(len(body)))
            conn.endheaders()
            if body is not None:
                conn.send(body)
            res = conn.getresponse()
            return res.status, dict(res.getheaders()), res.read()
        finally:
            conn.close()

    def state(self):
        status, _, body = self.request("GET", "/state")
        if status != 200:
            raise RuntimeError(f"/state answered {status}: {body[:200]!r}")
        return json.loads(body)

    def command(self, body, **kw):
        """A command with the token in its body: (status, answer)."""
        status, _, answer = self.request("POST", "/command", dict(body, token=self.token), **kw)
        return status, json.loads(answer or b"{}")


class Host(Process):
    """tests/panel/panel_host.c on a DLL; its process id."""

    def __init__(self, exe, dll, env=None, pulse=None):
        args = [exe, dll] + (["--pulse", str(pulse)] if pulse else [])
        super().__init__(args, env, stdin=subprocess.PIPE)
        first = self.line(30)
        if not first or not first.isdigit():
            self.kill()
            raise RuntimeError(f"lab host printed {first!r}; stderr: {self.stderr()}")
        self.pid = int(first)

    def ask(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        return self.line()


def wait_for(what, test, timeout=5.0, every=0.02):
    """test() until it gives a true value (returned), or TimeoutError."""
    end = time.monotonic() + timeout
    while True:
        got = test()
        if got:
            return got
        if time.monotonic() > end:
            raise TimeoutError(f"{what}: not within {timeout} s")
        time.sleep(every)
