#!/usr/bin/env python3
"""The Linux lab library (lab/libfantomio.so) from ctypes, each case in a
process of its own, since the settings are read at load:

- no setting: the status says so, and nothing is written;
- a log: its header names the platform, each call its arguments and its
  result by kind, with no x87 state and no bytes popped; the control
  functions' lines, a new log by fantomio_lab_log, the summary;
- the clock from the environment (step:) and through fantomio_lab_clock;
- the cap, and an unended text's warning;
- sentinels by channel: at 00:12:57 channel 1 reads 777, and is no
  sentinel; a channel the device lacks is one, whatever the answer;
- a bad setting: the reason on standard error and in the status, every
  lab feature off (no log though FANTOMIO_LOG is set), and the control
  functions answer with the reason.

usage: test_native.py LAB_SO WORK
"""
import ctypes
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

LIB, WORK = (os.path.abspath(p) for p in sys.argv[1:3])


def load():
    lib = ctypes.CDLL(LIB)
    for name in ("fantomio_lab_status", "fantomio_lab_reset"):
        getattr(lib, name).restype = ctypes.c_char_p
    for name in ("fantomio_lab_clock", "fantomio_lab_log"):
        getattr(lib, name).restype = ctypes.c_char_p
        getattr(lib, name).argtypes = [ctypes.c_char_p]
    lib._cead.restype = ctypes.c_double
    lib._cead.argtypes = [ctypes.c_int32]
    lib._csad.restype = ctypes.c_double
    lib._csad.argtypes = [ctypes.c_int32, ctypes.c_double]
    lib._crsa.argtypes = [ctypes.c_int32]
    lib._csa.argtypes = [ctypes.c_int32, ctypes.c_int32]
    lib._cnsb.restype = ctypes.c_char_p
    lib._cnsb.argtypes = [ctypes.c_int32]
    lib._csas.restype = ctypes.c_float
    lib._csas.argtypes = [ctypes.c_int32, ctypes.c_float]
    lib.pceas.restype = ctypes.POINTER(ctypes.c_float)
    lib.pceas.argtypes = [ctypes.c_int32]
    lib._csadstr.restype = ctypes.c_char_p
    lib._csadstr.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib._ceadstr.restype = ctypes.c_char_p
    lib._ceadstr.argtypes = [ctypes.c_char_p]
    lib._cea.argtypes = [ctypes.c_int32]
    lib._ceadouble.restype = ctypes.c_double
    lib._ceadouble.argtypes = [ctypes.c_double]
    lib._cnea.restype = ctypes.c_char_p
    lib._cnea.argtypes = [ctypes.c_int32]
    lib._ctitre.restype = ctypes.c_char_p
    return lib


def child(case, log2):
    """The calls of one case, in this process; prints what the test reads."""
    lib = load()
    out = {"status": json.loads(lib.fantomio_lab_status())}
    if case == "calls":
        out["values"] = [lib._cead(2), lib._csad(0, 2.5), lib._csa(0, 2), lib._crsa(0),
                         lib._cnsb(9).decode(),
                         lib._csas(0, 1.5), lib.pceas(3).contents.value,
                         lib._csadstr(b"0", b"1.25").decode(), lib._ceadstr(None).decode()]
        out["clock"] = lib.fantomio_lab_clock(b"step 1s").decode()
        out["steps"] = [lib._cead(2), lib._cead(2)]
        out["reset"] = lib.fantomio_lab_reset().decode()
        out["after_reset"] = lib._crsa(0)
        out["log"] = lib.fantomio_lab_log(log2.encode()).decode()
        lib._cead(3)
        out["unended"] = lib._ceadstr(b"7" * 300).decode()
        out["end"] = lib.fantomio_lab_log(b"").decode()
        lib._cead(3)
    elif case == "channels":
        out["values"] = [lib._cea(1), lib._cea(9), lib._ceadouble(1.0), lib._ceadouble(8.6),
                         lib._ceadstr(b"1").decode(), lib._ceadstr(b"9").decode(),
                         lib._ceadstr(b"1" * 300).decode(), lib._csa(5, 777), lib._csa(0, 777),
                         lib._cnea(9).decode(), lib._ctitre().decode()]
    elif case == "many":
        for _ in range(2000):
            lib._cead(3)
    elif case == "refused":
        out["values"] = [lib._cead(3)]
        out["clock"] = lib.fantomio_lab_clock(b"freeze").decode()
        out["log"] = lib.fantomio_lab_log(log2.encode()).decode()
    print(json.dumps(out))


def run(case, settings, log2=""):
    env = {k: v for k, v in os.environ.items() if not k.startswith("FANTOMIO_")}
    env.update(settings)
    r = subprocess.run([sys.executable, __file__, LIB, WORK, "--child", case, log2], env=env,
                       capture_output=True, text=True)
    try:
        return json.loads(r.stdout), r.stderr
    except ValueError:
        return {"failed": r.stdout + r.stderr}, r.stderr


def bits(d):
    return "%016X" % struct.unpack("<Q", struct.pack("<d", d))[0]


def lines_of(path):
    with open(path) as f:
        return [json.loads(l) for l in f]


def fresh(name):
    path = os.path.join(WORK, name)
    if os.path.exists(path):
        os.remove(path)
    return path


def main():
    os.makedirs(WORK, exist_ok=True)
    tally = Tally("lab library")

    out, err = run("many", {})
    tally.check(out.get("status", {}).get("refused", 1) is None and out["status"]["log"] is None and
                out["status"]["platform"] == "linux" and not err,
                f"no setting: {out}, stderr {err!r}")

    log, log2 = fresh("native.jsonl"), fresh("native2.jsonl")
    out, err = run("calls", {"FANTOMIO_LOG": log, "FANTOMIO_CLOCK": "frozen:2024-12-31T23:59:59"},
                   log2)
    day = 45657 + 86399 / 86400
    tally.check(out.get("values") == [day, 2.5, 2, 2, "", 1.5, 333.3299865722656,
                                      " 1.25000000000000E+000", " 5.90000000000000E+001"],
                f"the calls' values: {out}")
    tally.check(out.get("steps") == [day, 45658.0] and out.get("clock") == "" and
                out.get("reset") == "" and out.get("after_reset") == 0 and out.get("log") == "" and
                out.get("end") == "" and out.get("unended") == " 1.00000000000000E+000",
                f"the control functions: {out}")
    first, second = lines_of(log), lines_of(log2)
    head = first[0]
    tally.check(head["type"] == "header" and head["platform"] == "linux" and
                head["dll"] == LIB and head["by"] == "load" and
                head["clock"] == "frozen:2024-12-31T23:59:59.000",
                f"the header: {head}")
    c = [l for l in first if l["type"] == "call"]
    tally.check(all("state" not in l and "popped" not in l for l in c),
                "a call line with an x87 state or bytes popped")
    want = [
        ("_cead", [{"name": "N", "kind": "int", "value": 2}],
         {"kind": "double", "value": day, "bits": bits(day)}),
        ("_csad", [{"name": "N", "kind": "int", "value": 0},
                   {"name": "VALEUR", "kind": "double", "value": 2.5, "bits": "4004000000000000"}],
         {"kind": "double", "value": 2.5, "bits": "4004000000000000"}),
        ("_csa", [{"name": "N", "kind": "int", "value": 0},
                  {"name": "VALEUR", "kind": "int", "value": 2}], {"kind": "int", "value": 2}),
        ("_crsa", [{"name": "N", "kind": "int", "value": 0}], {"kind": "int", "value": 2}),
        ("_cnsb", [{"name": "N", "kind": "int", "value": 9}],
         {"kind": "text", "value": "", "length": 0}),
        ("_csas", [{"name": "N", "kind": "int", "value": 0},
                   {"name": "VAL", "kind": "single", "value": 1.5, "bits": "3FC00000"}],
         {"kind": "single", "value": 1.5, "bits": "3FC00000"}),
    ]
    for n, (name, args, result) in enumerate(want):
        got = (c[n]["export"], c[n]["args"], c[n]["result"]) if n < len(c) else None
        tally.check(got == (name, args, result), f"call {n + 1}: {got}, expected {(name, args, result)}")
    if len(c) > 8:
        tally.check(c[6]["result"]["kind"] == "single*" and len(c[6]["result"]["address"]) == 16 and
                    c[6]["result"]["value"] == 333.33 and c[8]["args"][0]["value"] is None and
                    c[4].get("sentinel") is True, f"calls 5, 7 and 9: {c[4]}, {c[6]}, {c[8]}")
    kinds = [(l["type"], l.get("command")) for l in first if l["type"] != "call"]
    tally.check(kinds == [("header", None), ("control", "clock"), ("control", "reset"),
                          ("control", "log"), ("summary", None)],
                f"the first log's lines: {kinds}")
    tally.check(first[-1].get("calls", {}).get("_cead") == 3 and
                first[-1].get("sentinels") == {"_cnsb": 1}, f"the summary: {first[-1]}")
    kinds = [(l["type"], l.get("export") or l.get("command")) for l in second]
    tally.check(kinds == [("header", None), ("call", "_cead"), ("call", "_ceadstr"),
                          ("control", "log"), ("summary", None)] and
                second[0]["by"] == "fantomio_lab_log",
                f"the second log's lines: {kinds}")
    if len(second) > 2:
        tally.check(second[2].get("warning", [{}])[0].get("kind") == "text_unended" and
                    second[2]["args"][0]["length"] == 256, f"the unended text: {second[2]}")

    # Sentinels by the channel, not the value: at 00:12:57 channel 1 of the
    # analog inputs reads 777 (777.0, its text), and the device has it.
    log = fresh("channels.jsonl")
    out, err = run("channels",
                   {"FANTOMIO_LOG": log, "FANTOMIO_CLOCK": "frozen:2026-12-25T00:12:57"})
    s777, m777 = " 7.77000000000000E+002", "-7.77000000000000E+002"
    tally.check(out.get("values") == [777, 777, 777.0, -777.0, s777, m777, " 5.70000000000000E+001",
                                      777, 777, "", "Appareil fictif"],
                f"the channels' values: {out}")
    got = [(l["export"], l.get("sentinel", False)) for l in lines_of(log) if l["type"] == "call"]
    want = [("_cea", False), ("_cea", True), ("_ceadouble", False), ("_ceadouble", True),
            ("_ceadstr", False), ("_ceadstr", True), ("_ceadstr", False), ("_csa", True),
            ("_csa", False), ("_cnea", True), ("_ctitre", False)]
    tally.check(got == want, f"sentinels by channel: {got}, expected {want}")
    summary = lines_of(log)[-1]
    tally.check(summary.get("sentinels") == {"_cea": 1, "_ceadouble": 1, "_ceadstr": 1, "_csa": 1,
                                             "_cnea": 1}, f"the summary's sentinels: {summary}")

    log = fresh("capped.jsonl")
    out, err = run("many", {"FANTOMIO_LOG": log, "FANTOMIO_LOG_MAX": "8k"})
    lines = lines_of(log)
    caps = [l for l in lines if l["type"] == "cap"]
    tally.check(len(caps) == 1 and lines[-1]["type"] == "summary" and
                lines[-1]["logged"] + lines[-1]["past_cap"] == 2000 and
                os.path.getsize(log) < 8192 + 2000,
                f"the cap: {len(caps)} cap lines, {os.path.getsize(log)} bytes, {lines[-1]}")

    log, log2 = fresh("refused.jsonl"), fresh("refused2.jsonl")
    out, err = run("refused", {"FANTOMIO_LOG": log, "FANTOMIO_VIEW": "on"}, log2)
    reason = 'FANTOMIO_VIEW "on" (environment): the outside view is for the win32 lab DLL only.'
    tally.check(err == "libfantomio.so (lab): the lab's settings are refused, and every lab "
                      f"feature is off: {reason}\n", f"refused: stderr {err!r}")
    tally.check(out.get("status", {}).get("refused") == reason and
                out["status"]["settings"] is None and out.get("values") == [333.33] and
                out.get("clock") == reason and out.get("log") == reason and
                not os.path.exists(log) and not os.path.exists(log2),
                f"refused: {out}")
    return tally.done()


if __name__ == "__main__":
    if len(sys.argv) > 3 and sys.argv[3] == "--child":
        child(sys.argv[4], sys.argv[5])
    else:
        sys.exit(main())
