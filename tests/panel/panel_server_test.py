#!/usr/bin/env python3
"""The panel's server and its exit statuses, over plain HTTP.

- REFUSED: requests without the token, with a foreign Host, from another
  origin, oversized, malformed, an unknown command, a channel the device
  does not have, a value that does not read as its view's type: each gets
  its 4xx, and the device's outputs are as they were.
- The soft front panel: the page and its files served with the token and
  a policy that lets them load nothing from elsewhere; a write goes
  through the DLL and comes back in the state.
- A lab host's panel: the outputs the host wrote, the clock inputs at the
  reading its clock stands at, a clock command applied at the host's next
  call; a host that exits leaves its last state, and commands are refused.
- Exit status: 1 with a message for a process that is not running or not
  a lab host with its view on, and for a port in use; 2 for bad usage;
  0 on Ctrl+C.

usage: panel_server_test.py PROBE_EXE DLL LAB_DLL PANEL_HOST_EXE
"""
import datetime
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402
from panel_run import Host, Panel, Process, wait_for  # noqa: E402

PROBE, DLL, LAB_DLL, HOST = (os.path.abspath(p) for p in sys.argv[1:5])
tally = Tally("panel server")

BIG = "x" * 20000


def outputs(state):
    return ([o["text"] for o in state["outputs"]], [r["on"] for r in state["relays"]])


def refused_cases(p):
    """(what, request arguments, status) of the requests refused; p is
    the panel, for its port and token."""
    port, token = p.port, p.token
    good = {"command": "set", "kind": "sb", "channel": 0, "value": "1"}
    as_json = {"Content-Type": "application/json"}
    return [
        # no token, a wrong one, or one in the address alone
        ("GET / without the token", dict(method="GET", path="/", token=False), 403),
        ("GET /state without the token", dict(method="GET", path="/state", token=False), 403),
        ("GET /events with a wrong token",
         dict(method="GET", path="/events?token=" + "0" * 32, token=False), 403),
        ("POST without the token", dict(method="POST", path="/command", body=good), 403),
        ("POST with the token in the address only",
         dict(method="POST", path="/command?token=" + token, body=good), 403),
        ("POST with a wrong token",
         dict(method="POST", path="/command", body=dict(good, token="f" * 32)), 403),
        # the Host must be the loopback address and the port
        ("a foreign Host", dict(method="GET", path="/state", host=f"evil.example:{port}"), 403),
        ("a Host of another port", dict(method="GET", path="/state", host=f"127.0.0.1:{port + 1}"), 403),
        ("a Host without the port", dict(method="GET", path="/", host="localhost"), 403),
        ("a command with a foreign Host",
         dict(method="POST", path="/command", body=dict(good, token=token), host=f"evil.example:{port}"), 403),
        # cross-origin
        ("a command from another origin",
         dict(method="POST", path="/command", body=dict(good, token=token),
              headers={"Origin": "http://evil.example"}), 403),
        ("a command from another site",
         dict(method="POST", path="/command", body=dict(good, token=token),
              headers={"Sec-Fetch-Site": "cross-site"}), 403),
        ("GET from another origin",
         dict(method="GET", path="/state", headers={"Origin": f"http://127.0.0.1:{port + 1}"}), 403),
        # methods, pages
        ("a command by GET", dict(method="GET", path="/command"), 404),
        ("PUT", dict(method="PUT", path="/command", body=dict(good, token=token)), 405),
        ("a command that is no JSON type",
         dict(method="POST", path="/command", body='{"token":"%s"}' % token,
              headers={"Content-Type": "text/plain"}), 415),
        ("no such page", dict(method="GET", path="/nothing"), 404),
        # oversized and malformed
        ("an oversized body",
         dict(method="POST", path="/command", body=dict(good, token=token, padding=BIG)), 413),
        ("an oversized header", dict(method="GET", path="/state", headers={"X-Big": BIG[:9000]}), 431),
        ("malformed JSON",
         dict(method="POST", path="/command", body='{"token":"%s","command":' % token, headers=as_json), 400),
        ("a JSON array",
         dict(method="POST", path="/command", body='["%s"]' % token, headers=as_json), 400),
    ]


def command_cases():
    """(what, command, status) refused by the soft panel's device."""
    return [
        ("an unknown command", {"command": "explode"}, 400),
        ("no command", {"kind": "sb"}, 400),
        ("an output the device does not have", {"command": "set", "kind": "sx", "channel": 0, "value": "1"}, 400),
        ("relay 4", {"command": "set", "kind": "sb", "channel": 4, "value": "1"}, 400),
        ("relay -1", {"command": "set", "kind": "sb", "channel": -1, "value": "1"}, 400),
        ("analog output 1", {"command": "set", "kind": "sa", "channel": 1, "value": "1"}, 400),
        ("a channel that is no number", {"command": "set", "kind": "sa", "channel": "0", "value": "1"}, 400),
        ("the integer view given 1.5", {"command": "set", "kind": "sa", "channel": 0, "value": 1.5}, 400),
        ("the integer view given '1.5'", {"command": "set", "kind": "sa", "channel": 0, "value": "1.5"}, 400),
        ("the integer view given 2^32", {"command": "set", "kind": "sa", "channel": 0, "value": 4294967296}, 400),
        ("the double view given 'abc'", {"command": "set", "kind": "sad", "channel": 0, "value": "abc"}, 400),
        ("the double view given 1e999", {"command": "set", "kind": "sad", "channel": 0, "value": "1e999"}, 400),
        ("a relay given 'on'", {"command": "set", "kind": "sb", "channel": 0, "value": "on"}, 400),
        ("a value that is no number or text", {"command": "set", "kind": "sb", "channel": 0, "value": [1]}, 400),
        ("a clock command to the soft panel", {"command": "clock", "text": "freeze"}, 400),
    ]


def soft_panel():
    p = Panel(PROBE, ["--dll", DLL, "panel"])
    try:
        tally.check(p.about.startswith("the soft front panel of ") and "Ctrl+C" in p.about,
                    f"soft panel: second line {p.about!r}")
        before = outputs(p.state())
        tally.check(before == (["0", "0"], [False] * 4), f"soft panel: outputs at load {before}")
        problems = []
        for what, req, want in refused_cases(p):
            status, _, body = p.request(**req)
            if status != want:
                problems.append(f"{what}: {status} {body[:120]!r}, expected {want}")
            elif b'"error"' not in body:
                problems.append(f"{what}: {status} without an error that says why: {body[:120]!r}")
        for what, cmd, want in command_cases():
            status, answer = p.command(cmd)
            if status != want or not answer.get("error"):
                problems.append(f"{what}: {status} {answer}, expected {want} with an error")
        tally.check(problems)
        after = outputs(p.state())
        tally.check(after == before, f"soft panel: refused requests changed the outputs: {after}")

        # the page and its files, with the token, and what they may load
        status, headers, body = p.request("GET", "/")
        policy = headers.get("Content-Security-Policy", "")
        tally.check(status == 200 and p.token.encode() in body and "default-src 'none'" in policy
                    and "connect-src 'self'" in policy, f"GET /: {status}, policy {policy!r}")
        for path in ("/panel.js", "/plot.js", "/panel.css"):
            status, headers, body = p.request("GET", path)
            tally.check(status == 200 and len(body) > 500 and b"http://" not in body
                        and b"https://" not in body, f"GET {path}: {status}, {len(body)} bytes")
        status, _, _ = p.request("GET", "/state", host=f"localhost:{p.port}")
        tally.check(status == 200, f"Host localhost:PORT: {status}")

        # writes through the DLL, read back
        cases = [({"kind": "sb", "channel": 2, "value": "1"}, lambda s: s["relays"][2]["on"]),
                 ({"kind": "sa", "channel": 0, "value": "0x10"}, lambda s: s["outputs"][0]["text"] == "16"),
                 ({"kind": "sad", "channel": 0, "value": 12.5}, lambda s: s["outputs"][1]["text"] == "12.5"),
                 ({"kind": "sad", "channel": 0, "value": "#7FF8000000000000"},
                  lambda s: s["outputs"][1]["text"] == "NaN" and s["outputs"][1]["value"] is None)]
        for cmd, check in cases:
            status, answer = p.command(dict(cmd, command="set"))
            tally.check(status == 200 and answer.get("ok") and check(p.state()),
                        f"set {cmd}: {status} {answer}, state {outputs(p.state())}")
        status, answer = p.command({"command": "reset"})
        tally.check(status == 200 and outputs(p.state()) == before,
                    f"reset: {status}, outputs {outputs(p.state())}")
        tally.check(p.stop() == 0, f"soft panel: exit status on Ctrl+C {p.proc.returncode}")
    finally:
        p.kill()


def host_panel():
    host = Host(HOST, LAB_DLL, {"FANTOMIO_VIEW": "on", "FANTOMIO_CLOCK": "frozen:2026-02-28T23:59:58.500"})
    p = None
    try:
        host.ask("sb 3 1")
        host.ask("sa 0 4321")
        host.ask("sad 0 -0.125")
        p = Panel(PROBE, ["panel", str(host.pid)])
        s = p.state()
        tally.check(s["mode"] == "host" and s["host"] == {"pid": host.pid, "running": True},
                    f"host panel: {s['mode']} {s['host']}")
        tally.check(outputs(s) == (["4321", "-0.125"], [False, False, False, True]),
                    f"host panel: the host's outputs {outputs(s)}")
        inputs = {(i["kind"], i["channel"]): i["text"] for i in s["inputs"]}
        # 23:59:58.500: 86398 s into the day, the date as days from 1899-12-30
        day = (datetime.date(2026, 2, 28) - datetime.date(1899, 12, 30)).days
        want = {("ea", 0): "58", ("ea", 1): "86398", ("ea", 2): "222", ("ead", 1): "86398",
                ("ead", 2): repr(day + 86398500 / 86400000), ("ead", 3): "333.33"}
        tally.check(all(inputs.get(k) == v for k, v in want.items()),
                    f"host panel: inputs {inputs}, expected {want}")
        tally.check([b["on"] for b in s["binary"]] == [False, True], f"binary inputs {s['binary']}")
        calls = {c["export"]: c["total"] for c in s["calls"]["exports"]}
        tally.check(calls == {"stdsb": 1, "stdsa": 1, "stdsad": 1} and
                    [c["export"] for c in s["last_calls"]] == ["stdsad", "stdsa", "stdsb"],
                    f"host panel: calls {calls}, last {s['last_calls']}")
        tally.check(s["last_calls"][0]["args"] == [{"name": "N", "text": "0"}, {"name": "VALEUR", "text": "-0.125"}]
                    and s["last_calls"][0]["result"] == "-0.125", f"last call {s['last_calls'][0]}")

        problems = []
        for what, cmd in [("a bad clock command", {"command": "clock", "text": "stop"}),
                          ("a clock command without text", {"command": "clock"}),
                          ("an instant that is none", {"command": "clock", "text": "set 2026-02-30T00:00:00"}),
                          ("an output write", {"command": "set", "kind": "sb", "channel": 0, "value": "1"})]:
            status, answer = p.command(cmd)
            if status != 400:
                problems.append(f"host panel: {what}: {status} {answer}")
        tally.check(problems)
        tally.check(p.state()["clock"]["setting"] == "frozen:2026-02-28T23:59:58.500",
                    "host panel: a refused command changed the clock")

        # a clock command: applied at the host's next call (it makes none
        # until asked: the answer says it waits)
        status, answer = p.command({"command": "clock", "text": "set 2024-02-29T12:00:00"})
        pending = p.state()["command"]
        tally.check(status == 202 and answer.get("pending") and pending["state"] == "pending",
                    f"clock set to an idle host: {status} {answer}, {pending}")
        status, answer = p.command({"command": "reset"})
        tally.check(status == 409, f"a second command while one waits: {status} {answer}")
        ea = host.ask("ea 1")
        s = wait_for("the command's answer", lambda: (lambda s: s if s["command"]["state"] != "pending" else None)(p.state()))
        tally.check(ea == "43200" and s["command"] == {"text": "clock set 2024-02-29T12:00:00", "state": "applied", "answer": ""}
                    and s["clock"]["setting"].startswith("frozen:2024-02-29T12:00:00"),
                    f"clock set: the host read {ea}, the panel shows {s['command']} {s['clock']}")

        host.ask("quit 7")
        host.wait()
        s = wait_for("the host's exit", lambda: (lambda s: s if not s["host"]["running"] else None)(p.state()))
        tally.check(s["host"]["exit_code"] == 7 and outputs(s) == (["4321", "-0.125"], [False, False, False, True]),
                    f"host exited: {s['host']}, last outputs {outputs(s)}")
        status, answer = p.command({"command": "clock", "text": "freeze"})
        tally.check(status == 409, f"a command to a host that exited: {status} {answer}")
        tally.check(p.stop() == 0, f"host panel: exit status on Ctrl+C {p.proc.returncode}")
    finally:
        host.kill()
        if p:
            p.kill()


def run_fails(args, status, text, env=None):
    proc = Process([PROBE] + args, env)
    code = proc.wait(30)
    out = [l for l in iter(proc.line, None)]
    err = proc.stderr()
    tally.check(code == status and not out and text in err,
                f"{' '.join(args)}: status {code}, stdout {out}, stderr {err!r}; expected {status} and {text!r}")


def exit_statuses():
    run_fails(["panel", "99999"], 1, "no process 99999 is running")
    # a process without the view: the same host on the production DLL
    host = Host(HOST, DLL)
    try:
        run_fails(["panel", str(host.pid)], 1, f"process {host.pid} is not a lab host with its view on")
    finally:
        host.kill()
    with socket.socket() as busy:
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        port = busy.getsockname()[1]
        run_fails(["--dll", DLL, "panel", "--port", str(port)], 1, f"port {port}: the port is in use")
    for args, text in [(["panel", "1", "2"], "at most a process id"),
                       (["panel", "--port", "0"], "--port '0' is out of range"),
                       (["panel", "--port"], "--port needs a value"),
                       (["panel", "--format", "json"], "unknown option '--format'"),
                       (["panel", "x"], "PID 'x' is not a whole number"),
                       (["panel", "+", "list"], "panel runs alone"),
                       (["list", "+", "panel"], "panel runs alone")]:
        run_fails(args, 2, text)


soft_panel()
host_panel()
exit_statuses()
sys.exit(tally.done())
