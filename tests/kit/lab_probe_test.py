#!/usr/bin/env python3
"""The probe's lab commands under Wine, against the win32 lab DLL, copied
into a folder of its own; the probe itself is the host whose calls are
logged.

- --version: which build it loaded, for both builds.
- lab check: the settings in force from the environment and FANTOMIO.lab,
  confirmed by the DLL, and the check leaves no run in the log; each bad
  setting refused with its reason, which the DLL gives too as it refuses
  to load.
- log: the table, its filters, JSON lines; a log cut short, torn or with
  a bad line read up to it, with a message naming it (exit status 1); not
  a log, no file, bad usage (2).
- log --diff: the same, different (a value; a call more), cut short, and
  several runs in one log, pairwise; --times; the status kept when the
  reader has gone away.
- attach: a second process sees the outputs the host wrote, freezes and
  sets its clock (the host's next readings show it), resets its outputs;
  each command a control line of the host's log.

usage: lab_probe_test.py PROBE_EXE FANTOMIO_DLL LAB_DLL
"""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

PROBE, DLL, LAB_BUILD = (os.path.abspath(p) for p in sys.argv[1:4])
WORK = tempfile.mkdtemp(prefix="fantomio-lab-probe-")
LABDIR = os.path.join(WORK, "lab")   # the lab DLL in a folder of its own, for FANTOMIO.lab
os.makedirs(LABDIR)
shutil.copy(LAB_BUILD, LABDIR)
LAB = os.path.join(LABDIR, "FANTOMIO.dll")
FROZEN = "frozen:2026-12-25T10:00:00"


def clean_env(env):
    """The tests' environment without any lab setting of the caller's."""
    base = {k: v for k, v in os.environ.items() if not k.startswith("FANTOMIO_")}
    return dict(base, **(env or {}))


def run(args, env=None, dll=LAB):
    """Exit status, stdout and stderr of the probe, through files.  A run
    that met a wineserver on its way out (which leaves the prefix a few
    seconds after its last process) is made again."""
    cmd = ["wine", PROBE] + (["--dll", dll] if dll else []) + args
    for _ in range(3):
        with tempfile.TemporaryFile() as o, tempfile.TemporaryFile() as e:
            rc = subprocess.call(cmd, cwd=WORK, stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                                 env=clean_env(env), timeout=300)
            o.seek(0)
            e.seek(0)
            out, err = (f.read().decode("utf-8", "replace").replace("\r\n", "\n") for f in (o, e))
        if "wine client error:" not in err:
            break
    return rc, out, err


def host(log, *calls, env=None):
    """The probe as a host of the lab DLL: its calls, logged to log, on a
    frozen clock."""
    args = []
    for c in calls:
        args += (["+"] if args else []) + ["call"] + c.split()
    rc, out, err = run(args, env=dict({"FANTOMIO_LOG": log, "FANTOMIO_CLOCK": FROZEN}, **(env or {})))
    assert rc == 0, f"host {calls}: exit {rc}\n{err}"
    return os.path.join(WORK, log)


def version(t):
    for dll, line in ((DLL, 'the production build ("Appareil fictif")'),
                      (LAB, 'the lab build ("Appareil fictif (lab)")')):
        rc, out, err = run(["--version"], dll=dll)
        t.check(rc == 0 and line in out.splitlines(), f"--version of {dll}: exit {rc}\n{out}{err}")


# ---- lab check ------------------------------------------------------------------------------

# environment, FANTOMIO.lab (None: none), a text of the reason
BAD = [
    ({"FANTOMIO_CLOCK": "frozen:2026-13-01T00:00:00"}, None,
     'FANTOMIO_CLOCK "frozen:2026-13-01T00:00:00" (environment): not an instant after the colon'),
    ({"FANTOMIO_CLOCK": "offset:3600s"}, None, "not an offset after the colon"),
    ({"FANTOMIO_CLOCK": "step:2026-12-25T10:00:00"}, None, "not step:T,D"),
    ({"FANTOMIO_CLOCK": "tomorrow"}, None, "not a clock setting"),
    ({"FANTOMIO_LOG_MAX": "4095"}, None, 'FANTOMIO_LOG_MAX "4095" (environment): not a size'),
    ({"FANTOMIO_LOG_MAX": "10T"}, None, "not a size"),
    ({"FANTOMIO_LOG_ONLY": "stdea,,ead"}, None, "an empty name in the list"),
    ({"FANTOMIO_LOG_ONLY": "stdeaa"}, None, '"stdeaa" is neither an export nor an operation'),
    ({"FANTOMIO_VIEW": "yes"}, None, 'FANTOMIO_VIEW "yes" (environment): give on or off.'),
    ({"FANTOMIO_LOG": ""}, None, "an empty value: give one, or leave the key out."),
    ({"FANTOMIO_LOG": "Z:\\nonexistent\\run.jsonl"}, None, "cannot be opened for appending"),
    ({}, "FANTOMIO_LOGS=run.jsonl\n", 'line 1: unknown key "FANTOMIO_LOGS"'),
    ({}, "# the lab\nFANTOMIO_VIEW=on\nFANTOMIO_VIEW=off\n", "line 3: FANTOMIO_VIEW is given twice"),
    ({}, "FANTOMIO_VIEW on\n", 'line 1: "FANTOMIO_VIEW on" is not KEY=VALUE.'),
    ({"FANTOMIO_CLOCK": "system"}, "FANTOMIO_CLOCK=frozen:never\n",
     'FANTOMIO_CLOCK "frozen:never" ('),
]


def write_settings(text):
    path = os.path.join(LABDIR, "FANTOMIO.lab")
    if text is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        with open(path, "w") as f:
            f.write(text)


def lab_check(t):
    write_settings("FANTOMIO_LOG = run.jsonl\r\nFANTOMIO_CLOCK=" + FROZEN + "\r\n")
    rc, out, err = run(["lab", "check", "--format", "json"], env={"FANTOMIO_VIEW": "on"})
    try:
        j = json.loads(out)
        s = j["settings"]
        got = (s["FANTOMIO_LOG"], s["FANTOMIO_CLOCK"], s["FANTOMIO_VIEW"], s["FANTOMIO_LOG_MAX"],
               j["confirmed"], j["refused"])
    except (ValueError, KeyError, TypeError) as e:
        got = e
    want = ({"value": "Z:" + LABDIR.replace("/", "\\") + "\\run.jsonl", "from": "file"},
            {"value": FROZEN, "from": "file"}, {"value": "on", "from": "environment"},
            {"value": None, "from": "default"}, True, None)
    t.check(rc == 0 and got == want and not err, f"lab check: exit {rc}, {got}, want {want}\n{out}{err}")
    t.check(not os.path.exists(os.path.join(LABDIR, "run.jsonl")),
            "lab check left a log behind: the DLL is loaded with its log sent to NUL")
    rc, out, err = run(["lab", "check"], env={"FANTOMIO_CLOCK": "offset:-90min"})
    t.check(rc == 0 and "  FANTOMIO_CLOCK     offset:-90min" in out and
            "fantomio_lab_status agrees" in out, f"lab check text: exit {rc}\n{out}{err}")
    rc, out, err = run(["lab", "check"], dll=DLL)
    t.check(rc == 1 and "is not the lab build: it has no fantomio_lab_status" in out,
            f"lab check of the production DLL: exit {rc}\n{out}{err}")
    for env, text, reason in BAD:
        write_settings(text)
        rc, out, err = run(["lab", "check"], env=env)
        refused = [line for line in out.splitlines() if line.startswith("refused: ")]
        t.check(rc == 1 and refused and reason in refused[0] and
                "the lab DLL refused to load: " in out and "(error 1114)" in out and
                "FANTOMIO.dll (lab): refused to load: " in err,
                f"lab check {env} {text!r}: exit {rc}, want {reason!r} refused\n{out}{err}")
        # The same parser: the DLL says what the check says.
        if "cannot be opened" not in reason:
            t.check(refused and refused[0][len("refused: "):] in err,
                    f"lab check {env} {text!r}: the DLL's reason is not the check's\n{out}{err}")
    write_settings(None)


# ---- log and log --diff ----------------------------------------------------------------------

CALLS = ["stdsad 0 1.5", "stdrsad 0", "_ceadstr 1", "ea 9", "pstdead 2"]


def lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines(keepends=True)


def write(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def log_show(t):
    a = host("show.jsonl", *CALLS)
    rc, out, err = run(["log", a], dll=None)
    rows = [r.split(None, 3) for r in out.splitlines() if r[:8].strip().isdigit()]
    t.check(rc == 0 and not err and [r[3] for r in rows] == [
        "stdsad(0, 1.5) -> 1.5", "stdrsad(0) -> 1.5", '_ceadstr("1") -> " 3.60000000000000E+004"',
        "ea(9) -> 777 (no such channel)", "pstdead(2) -> &46381.416666666664"] and
        [r[0] for r in rows] == ["1", "2", "3", "4", "5"] and out.startswith("run 1: process ") and
        "summary, line 7: 5 calls logged, 0 past the cap; warnings: none; sentinels: ea 1" in out,
        f"log: exit {rc}\n{out}{err}")
    rc, out, err = run(["log", "--export", "sad,pstdead", a], dll=None)
    t.check(rc == 0 and "stdsad(0, 1.5)" in out and "pstdead(2)" in out and "stdrsad" not in out,
            f"log --export sad,pstdead: exit {rc}\n{out}{err}")
    thread = json.loads(lines(a)[1])["thread"]
    rc, out, err = run(["log", "--thread", str(thread + 1), a], dll=None)
    t.check(rc == 0 and "stdsad" not in out, f"log --thread of another: exit {rc}\n{out}")
    rc, out, err = run(["log", "--format", "json", "--warnings", a], dll=None)
    try:
        got = [(j["run"], j["line"], j["type"]) for j in map(json.loads, out.splitlines())]
    except ValueError as e:
        got = e
    t.check(rc == 0 and got == [(1, 1, "header"), (1, 7, "summary")],
            f"log --format json --warnings: exit {rc}, {got}\n{out}{err}")

    full = lines(a)
    for name, data, status, message in [
        ("cut.jsonl", b"".join(full[:-1]), 1,
         "cut.jsonl: run 1 (process {p}, line 1) has no summary: cut short"),
        ("torn.jsonl", b"".join(full[:3]) + full[3][:30], 1,
         "torn.jsonl line 4: cut short: the last line has no end; read up to line 3"),
        ("bad.jsonl", b"".join(full[:2]) + b'{"type":"call"\n' + b"".join(full[2:]), 1,
         "bad.jsonl line 3: not JSON (at byte "),
        ("gap.jsonl", b"".join(full[:2]) + b"\0" * 40 + b"".join(full[2:]), 0, ""),
        ("not-lab.jsonl", b'{"type":"summary","process":1}\n', 2,
         "not-lab.jsonl is not a lab log: its first line is not a header"),
        ("empty.jsonl", b"", 2, "empty.jsonl is not a lab log"),
    ]:
        path = write(name, data)
        process = json.loads(full[0])["process"]
        rc, out, err = run(["log", path], dll=None)
        t.check(rc == status and message.format(p=process) in err and
                (status == 2) == (out == ""),
                f"log {name}: exit {rc}, want {status} and {message!r}\n{out}{err}")
    for args, message in [(["log"], "log takes one log, given 0"),
                          (["log", "--diff", a], "log --diff takes two logs, given 1"),
                          (["log", "--times", a], "are for --diff"),
                          (["log", "--diff", "--export", "ea", a, a], "are for one log"),
                          (["log", os.path.join(WORK, "nosuch.jsonl")], "cannot open")]:
        rc, out, err = run(args, dll=None)
        t.check(rc == 2 and not out and message in err, f"{args}: exit {rc}\n{out}{err}")


def diff(a, b, *options):
    return run(["log", "--diff", *options, a, b], dll=None)


def log_diff(t):
    a = host("a.jsonl", *CALLS)
    same = host("same.jsonl", *CALLS)
    value = host("value.jsonl", "stdsad 0 2.5", *CALLS[1:])
    more = host("more.jsonl", *CALLS[:2], "stdea 2", *CALLS[2:])
    rc, out, err = diff(a, same)
    t.check(rc == 0 and out.endswith("the same: 1 run\n") and not err, f"diff same: exit {rc}\n{out}{err}")
    rc, out, err = diff(a, same, "--times")
    t.check(rc == 1, f"diff same --times (the times differ): exit {rc}\n{out}")
    rc, out, err = diff(a, value)
    t.check(rc == 1 and "run 1: " in out and ": 1 difference\n" in out and
            "- #1 stdsad(0, 1.5) -> 1.5\n- #2 stdrsad(0) -> 1.5\n"
            "+ #1 stdsad(0, 2.5) -> 2.5\n+ #2 stdrsad(0) -> 2.5\n" in out and
            "  #3 _ceadstr(\"1\")" in out and out.endswith("different: 1 of 1 run differ\n"),
            f"diff of a value: exit {rc}\n{out}{err}")
    rc, out, err = diff(a, more)
    t.check(rc == 1 and ": 1 difference\n" in out and "\n+ #3 stdea(2) -> 222\n" in out and
            "  #2 stdrsad(0) -> 1.5\n+ #3" in out and "\n  #3 _ceadstr" in out,
            f"diff of a call more: exit {rc}\n{out}{err}")
    cut = write("a-cut.jsonl", b"".join(lines(a)[:-1]))
    rc, out, err = diff(a, cut)
    t.check(rc == 1 and "the same as far as B goes, but only B was cut short" in out and
            "has no summary" in err, f"diff with one cut short: exit {rc}\n{out}{err}")
    rc, out, err = diff(cut, cut)
    t.check(rc == 0 and "the same as far as both go" in out, f"diff both cut short: exit {rc}\n{out}")

    # Several processes writing one log: each header a run.
    two, again = os.path.join(WORK, "two.jsonl"), os.path.join(WORK, "two-again.jsonl")
    for log in (two, again):
        host(os.path.basename(log), "stdsa 0 1")
        host(os.path.basename(log), "stdsa 0 2")
    rc, out, err = run(["log", two], dll=None)
    t.check(rc == 0 and "run 1: process " in out and "\nrun 2: process " in out and
            out.index("stdsa(0, 1)") < out.index("run 2:") < out.index("stdsa(0, 2)"),
            f"log of two runs: exit {rc}\n{out}{err}")
    rc, out, err = diff(two, again)
    t.check(rc == 0 and out.endswith("the same: 2 runs\n"), f"diff of two runs: exit {rc}\n{out}{err}")
    one = host("one.jsonl", "stdsa 0 1")
    rc, out, err = diff(two, one)
    t.check(rc == 1 and "run 1: " in out and "the same\n" in out and "run 2: only in A" in out and
            "the numbers of runs differ" in out, f"diff of 2 runs with 1: exit {rc}\n{out}{err}")
    rc, out, err = diff(one, two)
    t.check(rc == 1 and "run 2: only in B" in out, f"diff of 1 run with 2: exit {rc}\n{out}")
    rc, out, err = diff(a, write("not-a-log.jsonl", b"hello\n"))
    t.check(rc == 2 and not out and "not-a-log.jsonl is not a lab log" in err,
            f"diff with what is not a log: exit {rc}\n{out}{err}")

    # A reader that goes away: the status is still what the comparison found.
    for b, want in ((same, 0), (value, 1)):
        with tempfile.TemporaryFile() as e:
            p = subprocess.Popen(["wine", PROBE, "log", "--diff", a, b], cwd=WORK, env=clean_env({}),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=e)
            p.stdout.close()
            rc = p.wait(timeout=120)
            e.seek(0)
            stderr = e.read().decode("utf-8", "replace")
        t.check(rc == want and "cannot write" not in stderr,
                f"diff to a closed pipe: exit {rc}, want {want}\n{stderr}")


# ---- attach ----------------------------------------------------------------------------------

def wait_for(what, test, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        got = test()
        if got:
            return got
        time.sleep(0.1)
    raise AssertionError(f"{what}: not within {seconds} s")


def csv_rows(path):
    with open(path, newline="") as f:
        return [r for r in csv.reader(io.StringIO(f.read())) if r and r[0] != "time"]


def attach(t):
    log = os.path.join(WORK, "host.jsonl")
    samples = os.path.join(WORK, "host.csv")
    env = clean_env({"FANTOMIO_VIEW": "on", "FANTOMIO_LOG": log})
    with open(samples, "w") as out, tempfile.TemporaryFile() as err:
        host_p = subprocess.Popen(["wine", PROBE, "--dll", LAB, "set", "sad", "0", "12.5", "+",
                                   "set", "sb", "1", "1", "+", "watch", "--interval", "50",
                                   "--count", "2400", "--format", "csv"],
                                  cwd=WORK, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            attach_host(t, samples)
        finally:
            host_p.kill()
            host_p.wait()
    rc, out, errs = run(["log", "--format", "json", log], dll=None)
    controls = [(j["command"], j["by"], j.get("text"), j["answer"])
                for j in map(json.loads, out.splitlines()) if j["type"] == "control"]
    t.check(controls == [("clock", "attach", "freeze", ""),
                         ("clock", "attach", "set 2026-12-31T23:59:59", ""),
                         ("reset", "attach", None, "")],
            f"the host's log: the commands of attach as control lines: {controls}\n{errs}")


def attach_host(t, samples):
    def ours():
        rc, out, err = run(["attach", "--format", "json"], dll=None)
        found = [p for p in json.loads(out)["processes"] if p["dll"] == "Z:" + LAB.replace("/", "\\")] \
            if rc == 0 else []
        return found and found[0]["process"]
    pid = wait_for("the host in the list of attach", ours)
    wait_for("the host's first samples", lambda: len(csv_rows(samples)) > 2)

    def state():
        rc, out, err = run(["attach", str(pid), "--count", "1", "--format", "json"], dll=None)
        assert rc == 0, f"attach {pid}: exit {rc}\n{err}"
        return json.loads(out)
    s = state()
    t.check(s["outputs"]["memosad"] == {"value": 12.5, "bits": "4029000000000000"} and
            s["outputs"]["relays"] == [0, 1, 0, 0] and s["running"] and s["calls_total"] > 20 and
            s["calls"]["stdsad"] == 1 and s["clock"]["setting"] == "system" and
            any(c["export"] == "stdea" for c in s["last"]),
            f"attach {pid}: the host's outputs and calls: {s}")
    rc, out, err = run(["attach", str(pid), "--count", "1"], dll=None)
    t.check(rc == 0 and "outputs   MEMOSA 0, MEMOSAD 12.5, relays A 0 B 1 C 0 D 0" in out and
            "clock     system, " in out and "\nlast calls\n" in out,
            f"attach {pid} as text: exit {rc}\n{out}{err}")

    rc, out, err = run(["attach", str(pid), "clock", "freeze"], dll=None)
    t.check(rc == 0 and "clock freeze: applied; the clock is frozen:" in out,
            f"attach clock freeze: exit {rc}\n{out}{err}")
    rc, out, err = run(["attach", str(pid), "clock", "set", "2026-12-31T23:59:59", "--format", "json"],
                       dll=None)
    t.check(rc == 0 and json.loads(out or "{}") == {
        "process": pid, "command": "clock set 2026-12-31T23:59:59", "answer": "",
        "clock": "frozen:2026-12-31T23:59:59.000"}, f"attach clock set: exit {rc}\n{out}{err}")
    # The host's next readings: 23:59:59 on 31 December, and nothing else after.
    day = 46387   # 2026-12-31 from 1899-12-30
    mark = len(csv_rows(samples))

    def frozen_rows():
        rows = csv_rows(samples)[mark:]
        return len(rows) > 3 and rows[1:]
    rows = wait_for("samples after the clock was set", frozen_rows)
    t.check(all(r[1:3] == ["59", "86399"] and abs(float(r[7]) - (day + 86399 / 86400)) < 1e-9
                for r in rows), f"the host's readings after clock set: {rows[:4]}")
    rc, out, err = run(["attach", str(pid), "reset"], dll=None)
    s = state()
    t.check(rc == 0 and s["outputs"]["memosad"]["value"] == 0 and s["outputs"]["relays"] == [0] * 4,
            f"attach reset: exit {rc}, {s['outputs']}\n{out}{err}")
    for args, status, message in [
        (["attach", str(pid), "clock", "step", "fast"], 2, '"step D" needs a step'),
        (["attach", str(pid), "clock", "sometime"], 2, "clock takes freeze, run, set T or step D"),
        (["attach", str(pid), "stop"], 2, "unknown command 'stop'"),
        (["attach", "1", "--count", "1"], 1, "process 1 has no outside view"),
    ]:
        rc, out, err = run(args, dll=None)
        t.check(rc == status and message in err and not out, f"{args}: exit {rc}\n{out}{err}")


def main():
    t = Tally("lab probe")
    for part in (version, lab_check, log_show, log_diff, attach):
        try:
            part(t)
        except (AssertionError, OSError, ValueError, KeyError, subprocess.TimeoutExpired) as e:
            t.check(False, f"{part.__name__}: {e!r}")
    code = t.done()
    if not code:
        shutil.rmtree(WORK, ignore_errors=True)
    return code


sys.exit(main())
