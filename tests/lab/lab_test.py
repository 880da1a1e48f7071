#!/usr/bin/env python3
"""The lab DLL under Wine: runs of fantomio-lab-host with the settings each
needs, their logs read line by line as JSON.

- known: a known sequence of calls in every family and shape gives the
  known log (tests/fixtures/lab-known.jsonl), every field of every line
  but those of the run: process, thread, times, paths, addresses.
- careless: each warning on the call that provoked it, with its sentence,
  none on the careful calls between; threads_shared from four threads in
  one shared-result entry.
- careful: 10^5 careful calls over six threads, half under Pascal's
  control word, give no warning, logged and unlogged (with the view on).
- clock: the host's own checks of the clock and its commands, and a step
  setting from the environment.
- channels: a sentinel is a call on a channel the device lacks, by
  integer, double, pointer and text: at 00:12:57 channel 1 reads 777
  and is none.
- killed: a host killed in mid-run leaves a log whose every line parses.
- two processes writing one log: two runs, every line whole, each
  process's calls numbered 1 to N with none lost.
- refused: each bad setting refuses the load, with its reason on standard
  error and through OutputDebugString; FANTOMIO.lab beside the DLL, the
  environment winning over it.
- view: a second process (fantomio-lab-reader, lab/view.h alone) sees the
  outputs the host wrote, freezes its clock and resets its outputs.
- busy: against a host that calls without pause (a clock input under a
  step: clock, which each reading moves, a cheap input, and a new value
  of the analog output at each call), the reader
  and the probe's attach get a consistent state at each snapshot.

usage: lab_test.py HOST READER PROBE LAB_DLL KNOWN_LOG WORK [--write-known]
--write-known writes the known log from this run, to be read over before
it is committed.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

HOST, READER, PROBE, DLL, KNOWN, WORK = (os.path.abspath(p) for p in sys.argv[1:7])
WRITE_KNOWN = "--write-known" in sys.argv[7:]
tally = Tally("lab dll")


def win(path):
    return "Z:" + path.replace("/", "\\")


def env_of(settings, dll=DLL):
    e = {k: v for k, v in os.environ.items() if not k.startswith("FANTOMIO_")}
    e.update({"WINEDEBUG": "-all", "FANTOMIO_DLL": win(dll)})
    e.update(settings)
    return e


def run(mode, settings, *args, dll=DLL, timeout=300):
    return subprocess.run(["wine", HOST, mode, *map(str, args)], env=env_of(settings, dll),
                          capture_output=True, text=True, errors="replace", timeout=timeout)


def fresh(name):
    path = os.path.join(WORK, name)
    if os.path.exists(path):
        os.remove(path)
    return path


def read_log(path, killed=False):
    """The log's lines, parsed; a line that does not parse is a failure.
    A process killed in the middle of a write (a kill lands between the
    pages of one write call) may leave its last line cut short: killed
    allows that, and only that."""
    lines, bad = [], []
    with open(path, "rb") as f:
        data = f.read()
    if killed and data and not data.endswith(b"\n"):
        data = data[:data.rfind(b"\n") + 1]
    if data and not data.endswith(b"\n"):
        bad.append(f"{path}: the log does not end with a whole line")
    for n, raw in enumerate(data.split(b"\n")[:-1], 1):
        try:
            lines.append(json.loads(raw.decode("ascii")))
        except (ValueError, UnicodeDecodeError) as e:
            bad.append(f"{path} line {n} does not parse ({e}): {raw[:120]!r}")
    tally.check(bad)
    return lines


def host_checks(r, mode):
    """The host's own checks: its last line, and no FAIL."""
    last = r.stdout.strip().splitlines()[-1:] or [""]
    tally.check(r.returncode == 0 and last[0].endswith(" 0 failed") and "FAIL" not in r.stdout,
                f"fantomio-lab-host {mode}: exit {r.returncode}\n{r.stdout[-3000:]}{r.stderr[-2000:]}")


def calls(lines):
    return [l for l in lines if l["type"] == "call"]


# ---- known ------------------------------------------------------------------------

RUN_FIELDS = ("process", "thread", "us", "start", "dll")


def normalized(line):
    """A line without what changes from run to run."""
    line = json.loads(json.dumps(line))
    for k in RUN_FIELDS:
        if k in line:
            line[k] = "*"
    if line["type"] == "header":
        line["settings"]["FANTOMIO_LOG"]["value"] = "*"
    for v in line.get("args", []) + ([line["result"]] if "result" in line else []):
        if "address" in v:
            v["address"] = "*" if v["address"].strip("0") else v["address"]
    return line


def test_known():
    log = fresh("known.jsonl")
    r = run("known", {"FANTOMIO_LOG": win(log), "FANTOMIO_CLOCK": "frozen:2026-12-25T10:00:00.500"})
    host_checks(r, "known")
    got = [normalized(l) for l in read_log(log)]
    if WRITE_KNOWN:
        with open(KNOWN, "w") as f:
            for l in got:
                f.write(json.dumps(l, separators=(",", ":")) + "\n")
        print(f"written: {KNOWN}")
    with open(KNOWN) as f:
        want = [json.loads(l) for l in f]
    tally.check(len(got) == len(want), f"known: {len(got)} lines, expected {len(want)}")
    for n, (g, w) in enumerate(zip(got, want), 1):
        if g != w:
            diff = sorted(k for k in set(g) | set(w) if g.get(k) != w.get(k))
            tally.fail(f"known line {n} ({w.get('export', w['type'])}) differs in {diff}:\n"
                       f"  got  {json.dumps({k: g.get(k) for k in diff})}\n"
                       f"  want {json.dumps({k: w.get(k) for k in diff})}")
            break
    else:
        tally.check([])
    # The fields of the run are there, of their kinds.
    lines = read_log(log)
    tally.check(all(isinstance(l["process"], int) and l["process"] > 0 for l in lines),
                "known: a line without its process")
    seqs = [l["seq"] for l in calls(lines)]
    tally.check(seqs == list(range(1, len(seqs) + 1)), "known: calls not numbered 1 to N")
    us = [l["us"] for l in lines if "us" in l]
    tally.check(us == sorted(us), "known: times from load not in order")


# ---- warnings ------------------------------------------------------------------------

SENTENCES = {
    "x87_held": "The host held 2 x87 registers at entry: a function that returns a double or a "
                "single was likely declared with another result type, so that its results stay "
                "on the x87 stack.",
    "direction_flag": "The direction flag was set at entry: the host likely ran a backward "
                      "string operation and called without clearing the flag, as every calling "
                      "convention requires.",
    "text_unended": "A text argument had no zero within its first 256 bytes: the host likely "
                    "passed a buffer it did not end with a zero, or a pointer to something else "
                    "than a text.",
    "threads_shared": "Another thread was inside this entry at the same time, and its result "
                      "lies in one buffer that every thread shares: the host likely calls it "
                      "from several threads without a lock.",
}


def warnings_of(line):
    return [(w["kind"], w["text"]) for w in line.get("warning", [])]


def test_careless():
    log = fresh("careless.jsonl")
    r = run("careless", {"FANTOMIO_LOG": win(log)})
    host_checks(r, "careless")
    lines = read_log(log)
    c = calls(lines)
    # x87 held, careful, direction flag, careful, unended text, careful;
    # then the threads.
    want = ["x87_held", None, "direction_flag", None, "text_unended", None]
    for n, kind in enumerate(want):
        got = warnings_of(c[n]) if n < len(c) else "no call"
        expect = [(kind, SENTENCES[kind])] if kind else []
        tally.check(got == expect, f"careless call {n + 1} ({c[n]['export'] if n < len(c) else '?'}): "
                                   f"warnings {got}, expected {expect}")
    if len(c) > 4:
        tally.check(c[0]["state"]["x87"] == 2 and c[2]["state"]["df"] == 1,
                    f"careless: the state at entry {c[0]['state']}, {c[2]['state']}")
        a = c[4]["args"][0]
        tally.check(a["length"] == 256 and a.get("ended") is False and a["value"] == "7" * 256,
                    f"careless: the unended text as logged: {a}")
    shared = [l for l in c[6:] if warnings_of(l)]
    tally.check(shared and all(warnings_of(l) == [("threads_shared", SENTENCES["threads_shared"])]
                               for l in shared),
                f"careless: {len(shared)} calls of four threads in stdeadstr warned, "
                f"expected some, each threads_shared alone")
    summary = lines[-1]
    tally.check(summary["type"] == "summary" and summary["warnings"]["x87_held"] == 1 and
                summary["warnings"]["threads_shared"] == len(shared) and
                summary["calls"] == {"stdea": 5, "stdeadstr": 40001},
                f"careless: the summary {summary}")


def test_careful():
    # Logged up to a cap (the gate's whole path), then unlogged beside the
    # view (its light path); the summary counts every call.
    for settings, capped in (({"FANTOMIO_LOG_MAX": "64k"}, True),
                             ({"FANTOMIO_LOG_ONLY": "titre", "FANTOMIO_VIEW": "on"}, False)):
        log = fresh("careful.jsonl")
        settings = dict(settings, FANTOMIO_LOG=win(log))
        r = run("careful", settings, 6, 100000)
        host_checks(r, "careful")
        lines = read_log(log)
        summary = lines[-1]
        what = ", ".join(f"{k}={v}" for k, v in settings.items() if k != "FANTOMIO_LOG")
        tally.check(summary["type"] == "summary" and sum(summary["calls"].values()) == 100000 and
                    not any(summary["warnings"].values()) and
                    not any(warnings_of(l) for l in lines),
                    f"careful calls ({what}): the summary {summary}")
        caps = [l for l in lines if l["type"] == "cap"]
        tally.check(len(caps) == (1 if capped else 0) and
                    summary["logged"] + summary["past_cap"] == (100000 if capped else 0) and
                    os.path.getsize(log) < (70000 if capped else 10000),
                    f"careful calls ({what}): {len(caps)} cap lines, {os.path.getsize(log)} bytes")


# ---- the clock ------------------------------------------------------------------------

def test_clock():
    host_checks(run("clock", {}), "clock")
    # From the environment: each reading a second on, from 23:59:58; the
    # first three readings are those of ead, stdead and _cead.
    log = fresh("clock.jsonl")
    r = run("known", {"FANTOMIO_LOG": win(log), "FANTOMIO_LOG_ONLY": "ead",
                      "FANTOMIO_CLOCK": "step:2024-02-28T23:59:58,1s"})
    host_checks(r, "known")
    lines = read_log(log)
    tally.check(lines[0]["clock"] == "step:2024-02-28T23:59:58.000,1000ms",
                f"clock: the header's clock {lines[0]['clock']}")
    got = [l["result"]["value"] for l in calls(lines)]
    want = [45350 + 86398000 / 86400000, 45350 + 86399000 / 86400000, 45351.0, -777.0]
    tally.check(got == want, f"clock: ead's results {got}, expected {want}")
    log = fresh("clock2.jsonl")
    run("clock", {"FANTOMIO_LOG": win(log), "FANTOMIO_LOG_ONLY": "titre"})
    controls = [l for l in read_log(log) if l["type"] == "control"]
    first = {k: controls[0].get(k) for k in ("command", "by", "text", "clock", "answer")} \
        if controls else {}
    tally.check(first == {"command": "clock", "by": "host", "text": "frozen:2026-12-25T00:00:00.000",
                          "clock": "frozen:2026-12-25T00:00:00.000", "answer": ""},
                f"clock: the first control line {first}")
    tally.check(controls and controls[-1]["answer"].startswith(
        '"frozen:2024-02-30T00:00:00": not an instant after the colon'),
                f"clock: the refused command's line {controls[-1:]}")


def test_channels():
    log = fresh("channels.jsonl")
    r = run("channels", {"FANTOMIO_LOG": win(log), "FANTOMIO_CLOCK": "frozen:2026-12-25T00:12:57"})
    host_checks(r, "channels")
    lines = read_log(log)
    got = [(l["export"], l.get("sentinel", False)) for l in calls(lines)]
    want = [("ea", False), ("ea", True), ("stdeadouble", False), ("stdeadouble", True),
            ("pstdead", False), ("stdeadstr", False), ("stdeadstr", True), ("stdsa", True),
            ("stdsa", False)]
    tally.check(got == want, f"channels: sentinels {got}, expected {want}")
    tally.check(lines[-1].get("sentinels") == {"ea": 1, "stdeadouble": 1, "stdeadstr": 1,
                                               "stdsa": 1}, f"channels: the summary {lines[-1]}")


# ---- processes -------------------------------------------------------------------------

def test_killed():
    log = fresh("killed.jsonl")
    p = subprocess.Popen(["wine", HOST, "loop", "0"], env=env_of({"FANTOMIO_LOG": win(log)}),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while time.time() < deadline and (not os.path.exists(log) or os.path.getsize(log) < 300000):
        time.sleep(0.05)
    p.kill()
    p.wait()
    lines = read_log(log, killed=True)
    c = calls(lines)
    tally.check(lines and lines[0]["type"] == "header" and len(c) > 500 and
                lines[-1]["type"] == "call",
                f"killed: {len(c)} calls logged, the last line {lines[-1:]}")


def test_two_processes():
    log = fresh("two.jsonl")
    n = 3000
    ps = [subprocess.Popen(["wine", HOST, "loop", str(n)], env=env_of({"FANTOMIO_LOG": win(log)}),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
          for _ in range(2)]
    for p in ps:
        p.communicate(timeout=300)
    lines = read_log(log)
    headers = [l for l in lines if l["type"] == "header"]
    pids = [h["process"] for h in headers]
    tally.check(len(headers) == 2 and len(set(pids)) == 2, f"two processes: headers of {pids}")
    for pid in set(pids):
        seqs = sorted(l["seq"] for l in calls(lines) if l["process"] == pid)
        tally.check(seqs == list(range(1, n + 1)),
                    f"two processes: process {pid} has {len(seqs)} calls, expected 1 to {n}")
        mine = [l["type"] for l in lines if l["process"] == pid]
        tally.check(mine[0] == "header" and mine[-1] == "summary",
                    f"two processes: process {pid}'s run begins with {mine[0]}, ends with {mine[-1]}")


# ---- refused settings -------------------------------------------------------------------

REFUSED = "FANTOMIO.dll (lab): refused to load: "


def refused(settings, reason, dll=DLL, debugstr=False):
    e = dict(settings)
    r = subprocess.run(["wine", HOST, "load"],
                       env=dict(env_of(e, dll), WINEDEBUG="+debugstr" if debugstr else "-all"),
                       capture_output=True, text=True, errors="replace", timeout=120)
    what = ", ".join(f"{k}={v}" for k, v in settings.items()) or "FANTOMIO.lab"
    tally.check(r.returncode == 1 and r.stdout.strip() == "refused 1114" and
                (REFUSED + reason) in r.stderr,
                f"refused ({what}): exit {r.returncode}, {r.stdout.strip()!r}, stderr "
                f"{r.stderr.strip()[-600:]!r}, expected {REFUSED + reason!r}")
    if debugstr:
        tally.check(f'OutputDebugStringA "{REFUSED}' in r.stderr,
                    f"refused ({what}): no OutputDebugString of the reason")


def test_refused():
    # clang-format off
    refused({"FANTOMIO_CLOCK": "later"},
            'FANTOMIO_CLOCK "later" (environment): not a clock setting: give system, frozen:T, '
            "start:T, offset:+D or step:T,D.", debugstr=True)
    refused({"FANTOMIO_VIEW": "yes"}, 'FANTOMIO_VIEW "yes" (environment): give on or off.')
    refused({"FANTOMIO_LOG_MAX": "10Q"}, 'FANTOMIO_LOG_MAX "10Q" (environment): not a size')
    refused({"FANTOMIO_LOG_ONLY": "ead,eadx"},
            'FANTOMIO_LOG_ONLY "ead,eadx" (environment): "eadx" is neither an export nor an '
            "operation of the DLL.")
    missing = win(os.path.join(WORK, "no-such-folder", "x.jsonl"))
    refused({"FANTOMIO_LOG": missing},
            f'FANTOMIO_LOG "{missing}" (environment): the log file cannot be opened for '
            "appending: its folder does not exist.")
    # FANTOMIO.lab beside a copy of the DLL.
    folder = os.path.join(WORK, "beside")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    dll = os.path.join(folder, "FANTOMIO.dll")
    shutil.copy(DLL, dll)
    lab = os.path.join(folder, "FANTOMIO.lab")
    with open(lab, "w") as f:
        f.write("FANTOMIO_CLOK=system\n")
    refused({}, f'{win(lab)} line 1: unknown key "FANTOMIO_CLOK"', dll=dll)
    with open(lab, "w") as f:
        f.write("# for the IDE\nFANTOMIO_LOG=run.jsonl\nFANTOMIO_CLOCK=frozen:2026-12-25T10:00:00\n")
    r = run("known", {"FANTOMIO_CLOCK": "frozen:2024-02-29T12:00:00"}, dll=dll)
    host_checks(r, "known")
    beside = os.path.join(folder, "run.jsonl")
    head = read_log(beside)[0] if os.path.exists(beside) else {}
    s = head.get("settings", {})
    tally.check(s.get("FANTOMIO_LOG") == {"value": win(beside), "from": "file"} and
                s.get("FANTOMIO_CLOCK") == {"value": "frozen:2024-02-29T12:00:00",
                                            "from": "environment"},
                f"FANTOMIO.lab: the log beside it, the environment's clock: {s}")
    with open(lab, "w") as f:
        f.write("FANTOMIO_VIEW=maybe\n")
    refused({"FANTOMIO_VIEW": "on"}, f'FANTOMIO_VIEW "maybe" ({win(lab)} line 1): give on or off.',
            dll=dll)
    # clang-format on


# ---- the outside view ---------------------------------------------------------------------

def test_view():
    p = subprocess.Popen(["wine", HOST, "view"], env=env_of({"FANTOMIO_VIEW": "on"}),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = p.stdout.readline()
        tally.check(line.startswith("ready "), f"view: the host said {line!r}")
        if line.startswith("ready "):
            r = subprocess.run(["wine", READER, line.split()[1]], capture_output=True, text=True,
                               errors="replace", timeout=120, env=env_of({}))
            tally.check(r.returncode == 0 and r.stdout.strip().endswith(" 0 failed"),
                        f"view: the reader\n{r.stdout[-3000:]}{r.stderr[-1000:]}")
    finally:
        p.kill()
        p.communicate()


BUSY = (("stdea(0) under a step: clock", 0, {"FANTOMIO_CLOCK": "step:2026-12-25T10:00:00,1ms"}),
        ("stdea(2)", 2, {}), ("stdsa(0, i)", -1, {}))


def test_busy():
    for what, channel, settings in BUSY:
        p = subprocess.Popen(["wine", HOST, "busy", str(channel)],
                             env=env_of(dict(settings, FANTOMIO_VIEW="on")),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = p.stdout.readline()
            tally.check(line.startswith("ready "), f"busy {what}: the host said {line!r}")
            if not line.startswith("ready "):
                continue
            pid = line.split()[1]
            r = subprocess.run(["wine", READER, pid, "busy", str(channel)], capture_output=True,
                               text=True, errors="replace", timeout=120, env=env_of({}))
            tally.check(r.returncode == 0 and r.stdout.strip().endswith(" 0 failed"),
                        f"busy {what}: the reader\n{r.stdout[-3000:]}{r.stderr[-1000:]}")
            r = subprocess.run(["wine", PROBE, "attach", pid, "--count", "1", "--format", "json"],
                               capture_output=True, text=True, errors="replace", timeout=120,
                               env=env_of({}))
            out = json.loads(r.stdout)["outputs"] if r.returncode == 0 else {}
            tally.check((channel < 0 or out.get("memosa") == 1234) and
                        out.get("relays") == [0, 0, 1, 0],
                        f"busy {what}: attach: exit {r.returncode}\n{r.stdout[-2000:]}{r.stderr[-1000:]}")
        finally:
            p.kill()
            p.communicate()


def main():
    os.makedirs(WORK, exist_ok=True)
    for test in (test_known, test_careless, test_careful, test_clock, test_channels, test_killed,
                 test_two_processes, test_refused, test_view, test_busy):
        test()
    return tally.done()


if __name__ == "__main__":
    sys.exit(main())
