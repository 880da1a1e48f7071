#!/usr/bin/env python3
"""fantomio-probe under Wine, each run with stdout and stderr apart.

- CASES: every command in each of its formats, the exit status, and each
  bad input with its message.  A run that succeeds writes nothing on
  stderr; one that fails writes nothing on stdout.
- Every export of the reference and every alias: named by help, called in
  one process, with the family, argument and result types of the
  reference and the bytes popped that the probe's table gives.
- watch: csv and json parsed line by line, timestamps increasing, the
  fixed channels exact and the clock channels those of the sample's
  second; text to a file and under a pseudo-terminal, where Wine's
  console cannot redraw, as plain blocks without an escape sequence.
- Every write checked: a reader that goes away (a pipe closed by head)
  ends watch at once with exit status 0; a full disk (/dev/full) fails
  with a message and exit status 1.

usage: probe_test.py PROBE_EXE FANTOMIO_DLL EXPORTS_MD VERSION OTHER_DLL
VERSION: the project's, which the probe carries; OTHER_DLL: a device with
other channel counts (other_device.c), which the probe learns from it.
"""
import concurrent.futures
import csv
import datetime
import io
import json
import os
import pty
import re
import select
import shlex
import subprocess
import sys
import tempfile
import time

import exports_ref

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

PROBE, DLL, MD = (os.path.abspath(p) for p in sys.argv[1:4])
VERSION = sys.argv[4]
OTHER = os.path.abspath(sys.argv[5])
FILE_VERSION = ".".join((VERSION.split(".") + ["0"] * 4)[:4])   # 1.0.0 is 1.0.0.0
WORK = tempfile.mkdtemp()   # the runs' folder: no DLL of its own

DETAIL = "bibliothèque dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012"
INT_FORM = "(-2147483648 to 4294967295, decimal or 0x hex)"


def clock(kind, n, name):
    return {"kind": kind, "channel": n, "name": name}


def fixed(kind, n, name, value):
    return {"kind": kind, "channel": n, "name": name, "value": value}


def out(kind, n, name, value):
    return fixed(kind, n, name, value)


def int_value(v):
    return {"type": "int", "value": v, "bits": f"0x{v & 0xFFFFFFFF:08X}"}


# probe arguments (--dll FANTOMIO_DLL is put first unless they name their
# own) | exit status | want: a text that one line of stdout holds (status
# 0) or of stderr (else); or, for json, the objects of stdout's lines, each
# given by some of its fields.
CASES = [
    # list
    ("list", 0, "Appareil fictif"),
    ("list", 0, DETAIL),
    ("list", 0, "analog input (integer)   2   nombre 222               222"),
    ("list", 0, "analog input (double)    3   nombre 333.33            333.32999999999998"),
    ("list", 0, "binary input             1   EB fictive 1             1"),
    ("list", 0, "analog output (double)   0   SA fictive               0"),
    ("list", 0, "relay                    3   relais D                 0"),
    ("list", 0, 'analog input (integer)   4   ""                       777 (no such channel)'),
    ("", 0, "analog input (integer)   3   nombre 333               333"),
    ("list --format json", 0, [{
        "title": "Appareil fictif", "detail": DETAIL,
        "inputs": [clock("ea", 0, "seconde dans min"), clock("ea", 1, "secondes dans jour"),
                   fixed("ea", 2, "nombre 222", 222), fixed("ea", 3, "nombre 333", 333),
                   clock("ead", 0, "seconde dans min"), clock("ead", 1, "seconde dans jour"),
                   clock("ead", 2, "date (fraction de jour)"),
                   fixed("ead", 3, "nombre 333.33", 333.33),
                   fixed("eb", 0, "EB fictive 0", 0), fixed("eb", 1, "EB fictive 1", 1)],
        "outputs": [out("sa", 0, "SA fictive", 0), out("sad", 0, "SA fictive", 0)] +
                   [out("sb", n, "relais " + "ABCD"[n], 0) for n in range(4)]}]),
    ("set --format json sad 0 2.5 + set --format json sb 1 1 + list --format=json", 0, [{}, {}, {
        "outputs": [out("sa", 0, "SA fictive", 0), out("sad", 0, "SA fictive", 2.5),
                    out("sb", 0, "relais A", 0), out("sb", 1, "relais B", 1),
                    out("sb", 2, "relais C", 0), out("sb", 3, "relais D", 0)]}]),
    # the channels as the DLL names them: another device, other counts
    (f"--dll {OTHER} list --format json", 0, [{
        "title": "Autre appareil",
        "inputs": [fixed("ea", 0, "entree 0", 10), fixed("ea", 1, "entree 1", 11),
                   fixed("ead", 0, "entree 0", 0.5), fixed("ead", 1, "entree 1", 1.5),
                   fixed("eb", 0, "bouton", 1)],
        "outputs": [out("sa", 0, "sortie", 7)] + [out("sb", n, f"r{n}", n % 2) for n in range(6)]}]),
    (f"--dll {OTHER} list", 0, 'analog input (integer)   2   ""                       777 (no such channel)'),
    (f"--dll {OTHER} watch 1 --format json", 0, [{"ea": [10, 11], "ead": [0.5, 1.5], "eb": [1]}]),
    (f"--dll {OTHER} get --format json", 0, [{"outputs": [
        {"kind": "sa", "export": "_crsa", "result": int_value(7)}] +
        [{"kind": "sb", "channel": n, "name": f"r{n}"} for n in range(6)]}]),
    # call: each family, each argument and result type, an alias, chains
    ("call ea 2", 0, "ea(2) = int 222 [0x000000DE]"),
    ("call ea 2", 0, "  register, the callee popped 0 bytes"),
    ("call stdea 4", 0, "stdea(4) = int 777 [0x00000309]"),
    ("call stdea 4", 0, "  stdcall, the callee popped 4 bytes"),
    ("call stdea 4294967295", 0, "stdea(4294967295) = int 777"),
    ("call stdea -0x1", 0, "stdea(-0x1) = int 777"),
    ("call _cead 3", 0, "_cead(3) = double 333.32999999999998 [0x4074D547AE147AE1]"),
    ("call _cead 3", 0, "  cdecl, the callee popped 0 bytes"),
    ("call sad 0 12.5 + call rsad 0", 0, "rsad(0) = double 12.5 [0x4029000000000000]"),
    ("call sad 0 12.5", 0, "  register, the callee popped 8 bytes"),
    ("call stdsad 0 -0.5", 0, "  stdcall, the callee popped 12 bytes"),
    ("call sa 0 0x11170 + call _crsa 0", 0, "_crsa(0) = int 4464 [0x00001170]"),
    ("call sadouble 0 12.75 + call stdrsadouble 0", 0,
     "stdrsadouble(0) = double 12.75 [0x4029800000000000]"),
    ("call sadouble 0 12.75", 0, "  register, the callee popped 16 bytes"),
    ("call sbdouble 1 0.6 + call _crsb 1", 0, "_crsb(1) = int 1 [0x00000001]"),
    ("call _csbdouble 4 1", 0, "_csbdouble(4, 1) = double 777 [0x4088480000000000]"),
    ("call stdeadouble #400B333333333333", 0,
     "stdeadouble(#400B333333333333) = double 333.32999999999998"),
    ("call stdsad 0 4.9e-324", 0, "stdsad(0, 4.9e-324) = double 4.9406564584124654e-324 [0x0000000000000001]"),
    ("call stdeas 0", 0, "stdeas(0) = single 77.7699966 [0x429B8A3D]"),
    ("call _csas 0 #3FC00000", 0, "_csas(0, #3FC00000) = single 1.5 [0x3FC00000]"),
    ("call stdsas 1 1.5", 0, "stdsas(1, 1.5) = single -777 [0xC4424000]"),
    ("call pead 9", 0, "-> double -777 [0xC088480000000000]"),
    ("call psad 0 2.25 + call stdrsad 0", 0, "stdrsad(0) = double 2.25 [0x4002000000000000]"),
    ("call psad 0 (null)", 0, "-> double -777 [0xC088480000000000]"),
    ("call pstdeas 3", 0, "-> single 333.329987 [0x43A6AA3D]"),
    ("call pceas 3", 0, "-> single 333.329987 [0x43A6AA3D]"),
    ("call stdnsb 3", 0, 'stdnsb(3) = text "relais D" [8 bytes: 72 65 6C 61 69 73 20 44]'),
    ("call stdnea 4", 0, 'stdnea(4) = text "" [0 bytes:]'),
    ("call _cdetail", 0, r'text "biblioth\xC3\xA8que dynamique'),
    ("call titreparamdouble nan", 0, 'titreparamdouble(nan) = text "Appareil fictif"'),
    ("call neadouble 2", 0, 'neadouble(2) = text "date (fraction de jour)"'),
    ("call stdeadstr 3", 0, 'stdeadstr(3) = text " 3.33330000000000E+002" [22 bytes: 20 33 2E 33'),
    ("call _cnebstr (null)", 0, '_cnebstr((null)) = text "EB fictive 0"'),
    ("call stdsbstr 1 oui", 0, 'stdsbstr(1, oui) = text " 0.00000000000000E+000"'),
    ("call P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE 0 8", 0, "= double 8 [0x4020000000000000]"),
    ("call --format json stdea 4", 0, [{
        "export": "stdea", "family": "stdcall",
        "args": [{"name": "N", "text": "4", **int_value(4)}],
        "result": int_value(777), "popped": 4, "popped_expected": 4}]),
    ("call --format json sad 0 12.5 + call --format json rsad 0", 0, [
        {"family": "register", "args": [{"name": "N"}, {"name": "VALEUR", "type": "double", "value": 12.5,
                                                         "bits": "0x4029000000000000"}],
         "popped": 8},
        {"export": "rsad", "result": {"type": "double", "value": 12.5, "bits": "0x4029000000000000"}}]),
    ("call --format json _csas 0 #3FC00000", 0, [{
        "family": "cdecl", "args": [{}, {"name": "VAL", "type": "single", "value": 1.5, "bits": "0x3FC00000"}],
        "result": {"type": "single", "value": 1.5, "bits": "0x3FC00000"}, "popped": 0}]),
    ("call --format json stdnsb 3", 0, [{
        "result": {"type": "text", "value": "relais D", "bytes": "72656C6169732044"}}]),
    ("call --format json _cdetail", 0, [{
        "args": [], "result": {"type": "text", "value": DETAIL, "bytes": DETAIL.encode().hex().upper()}}]),
    ("call --format json _cnebstr (null)", 0, [{
        "args": [{"name": "X", "text": "(null)", "type": "text", "value": None}],
        "result": {"type": "text", "value": "EB fictive 0"}}]),
    ("call --format json stdsbstr 1 oui", 0, [{
        "args": [{"type": "text", "value": "1", "bytes": "31"}, {"name": "ETAT", "value": "oui"}]}]),
    ("call --format json pead 9", 0, [{
        "result": {"type": "double*", "target": {"type": "double", "value": -777,
                                                 "bits": "0xC088480000000000"}}}]),
    ("call --format json psad 0 (null)", 0, [{
        "args": [{}, {"name": "VALEUR", "type": "double*", "target": None}],
        "result": {"type": "double*", "target": {"value": -777}}}]),
    ("call --format json pceas 3", 0, [{
        "result": {"type": "single*", "target": {"type": "single", "bits": "0x43A6AA3D"}}}]),
    ("call --format json _csas 0 #7F800001 + call --format json psad 0 #7FF0000000000001", 0, [
        {"args": [{}, {"type": "single", "value": "nan", "bits": "0x7F800001"}]},
        {"args": [{}, {"type": "double*", "target": {"value": "nan", "bits": "0x7FF0000000000001"}}]}]),
    ("call --format json stdsad 0 -inf", 0, [{
        "result": {"type": "double", "value": "-inf", "bits": "0xFFF0000000000000"}}]),
    # set and get
    ("set sb 2 1 + get", 0, 'sb(2) "relais C" reads back int 1 [0x00000001]'),
    ("set sad 0 inf", 0, "stdsad(0, inf) = double inf [0x7FF0000000000000]"),
    ("set sad 0 inf", 0, 'sad(0) "SA fictive" reads back double inf [0x7FF0000000000000]'),
    ("set sa 0 -1 + get sa 0", 0, 'sa(0) "SA fictive" reads back int 65535 [0x0000FFFF]'),
    ("get sb 4", 0, 'sb(4) "" reads back int 777 [0x00000309]'),
    ("set --format json sa 0 -1 + get --format json sa 0", 0, [
        {"write": {"export": "stdsa", "args": [{"value": 0}, {"name": "VALEUR", "value": -1}],
                   "result": int_value(-1), "popped": 8},
         "read": {"kind": "sa", "channel": 0, "name": "SA fictive", "export": "_crsa",
                  "result": int_value(65535)}},
        {"outputs": [{"kind": "sa", "channel": 0, "result": int_value(65535)}]}]),
    ("set --format json sb 3 1 + get --format json", 0, [{}, {"outputs": [
        {"kind": "sa", "export": "_crsa"}, {"kind": "sad", "export": "stdrsad"},
        {"kind": "sb", "channel": 0, "name": "relais A", "result": int_value(0)},
        {"kind": "sb", "channel": 1}, {"kind": "sb", "channel": 2},
        {"kind": "sb", "channel": 3, "name": "relais D", "export": "stdrsb", "result": int_value(1)}]}]),
    ("get sad 0 --format json", 0, [{"outputs": [{"kind": "sad", "result": {"type": "double", "value": 0}}]}]),
    # help and version, without a DLL or with one that is not FANTOMIO.dll
    ("help", 0, "stdsadouble          stdcall   (double X, double XVAL) -> double"),
    ("help", 0, "There is no stdcall form of rsa (use rsa or _crsa) or of psad (use psad)."),
    ("-h", 0, "usage: fantomio-probe [--dll PATH] [COMMAND [+ COMMAND ...]]"),
    ("--help", 0, "Exit status: 0 done, or the reader of the output went away; 1 the DLL could"),
    ("--dll nosuch.dll help", 0, "usage: fantomio-probe"),
    ("-V", 0, f"fantomio-probe {VERSION}"),
    ("--version", 0, f"FANTOMIO.dll file version {FILE_VERSION}"),
    ("--dll kernel32.dll -V", 0, "kernel32.dll file version "),
    # exit status 1: the DLL
    ("--dll nosuch.dll", 1, "fantomio-probe: cannot load nosuch.dll (looked for beside the probe, "
                            "in the system folders, the current folder and PATH): "),
    ("--dll nosuch.dll list", 1, "(error 126)"),
    ("--dll /nonexistent/nosuch.dll -V", 1, "fantomio-probe: cannot load Z:\\nonexistent\\nosuch.dll: "),
    (f"--dll {MD} list", 1, "(error 193)"),
    ("--dll kernel32.dll list", 1, "fantomio-probe: C:\\windows\\system32\\kernel32.dll has no export stdtitre"),
    ("--dll kernel32.dll call stdea 0", 1, "kernel32.dll has no export stdea"),
    ("--dll kernel32.dll watch 1", 1, "kernel32.dll has no export stdea"),
    ("--dll kernel32.dll get sb 0", 1, "kernel32.dll has no export stdnsb"),
    # exit status 2: usage
    ("call nosuch 1", 2, "fantomio-probe: no export named 'nosuch'; the closest: "),
    ("call stdrsa 0", 2, "fantomio-probe: no export named 'stdrsa'; the closest: stdsa, stdnsa, stdrsad"),
    ("call STDEA 0", 2, "no export named 'STDEA'; the closest: stdea, "),
    ("call stdea@4 0", 2, "no export named 'stdea@4'; the closest: stdea, "),
    ("call P$FANTOMIO_CEA$LONGINT$$DOUBLE 0", 2,
     "no export named 'P$FANTOMIO_CEA$LONGINT$$DOUBLE'; the closest: P$FANTOMIO_CEAD$LONGINT$$DOUBLE, "),
    ("call ''", 2, "fantomio-probe: no export named ''; the closest: ea, sa, eb"),
    ("call '' 2", 2, "fantomio-probe: no export named ''; the closest: "),
    ("call", 2, "fantomio-probe: call: which export?"),
    ("call stdsad 0", 2, "fantomio-probe: stdsad takes 2 arguments (int N, double VALEUR), given 1"),
    ("call stdea 1 2", 2, "fantomio-probe: stdea takes 1 argument (int N), given 2"),
    ("call titre 1", 2, "fantomio-probe: titre takes 0 arguments (none), given 1"),
    ("call stdea x", 2, f"fantomio-probe: stdea: N 'x' is not a 32-bit integer {INT_FORM}"),
    ("call stdea ''", 2, "stdea: N '' is not a 32-bit integer"),
    ("call stdea ' 5'", 2, "stdea: N ' 5' is not a 32-bit integer"),
    ("call stdea 5x", 2, "stdea: N '5x' is not a 32-bit integer"),
    ("call stdea 0x", 2, "stdea: N '0x' is not a 32-bit integer"),
    ("call stdead 1.5", 2, "stdead: N '1.5' is not a 32-bit integer"),
    ("call stdea 4294967296", 2, f"stdea: N '4294967296' is out of range {INT_FORM}"),
    ("call stdea -2147483649", 2, "stdea: N '-2147483649' is out of range"),
    ("call stdea 99999999999999999999999", 2, "stdea: N '99999999999999999999999' is out of range"),
    ("call stdeadouble abc", 2, "fantomio-probe: stdeadouble: X 'abc' is not a double"),
    ("call stdeadouble ''", 2, "stdeadouble: X '' is not a double"),
    ("call stdeadouble '1.5 '", 2, "stdeadouble: X '1.5 ' is not a double"),
    ("call stdeadouble #400B33333333333", 2, "stdeadouble: X '#400B33333333333' is not a double"),
    ("call stdeadouble 1e400", 2, "stdeadouble: X '1e400' is out of range (beyond the largest double"),
    ("call sadouble 0 -1e309", 2, "sadouble: XVAL '-1e309' is out of range"),
    ("call stdsas 0 #3FC0", 2, "fantomio-probe: stdsas: VAL '#3FC0' is not a single"),
    ("call stdsas 0 #3FC0000G", 2, "stdsas: VAL '#3FC0000G' is not a single"),
    ("call stdsas 0 1e39", 2, "stdsas: VAL '1e39' is out of range (beyond the largest single"),
    ("call psad 0 x", 2, "psad: VALEUR 'x' is not a double"),
    ("call stdea 2 + call stdea x", 2, "stdea: N 'x' is not a 32-bit integer"),
    ("call stdea 1 --format json", 2, "stdea takes 1 argument (int N), given 3"),
    ("call --format csv stdea 1", 2, "fantomio-probe: call: --format 'csv' is not one of text, json"),
    ("frobnicate", 2, "fantomio-probe: unknown command 'frobnicate'"),
    ("list +", 2, 'fantomio-probe: a command is missing after the last "+"'),
    ("list 1", 2, "fantomio-probe: list takes no arguments besides --format, given 1"),
    ("list --format csv", 2, "fantomio-probe: list: --format 'csv' is not one of text, json"),
    ("list --count 2", 2, "fantomio-probe: list: unknown option '--count' (--format F)"),
    ("list --format", 2, "fantomio-probe: list: --format needs a value"),
    ("help me", 2, "fantomio-probe: help takes no arguments, given 1"),
    ("-x", 2, "fantomio-probe: unknown option '-x'"),
    ("--dll", 2, "fantomio-probe: --dll needs a path"),
    ("set sa 0", 2, "fantomio-probe: set takes 3 arguments (sa|sad|sb, N, V), given 2"),
    ("set xx 0 1", 2, "fantomio-probe: set: 'xx' is not an output (sa, sad or sb)"),
    ("set sad 0 abc", 2, "fantomio-probe: set: V 'abc' is not a double"),
    ("set sad x 1", 2, "fantomio-probe: set: N 'x' is not a 32-bit integer"),
    ("set sa 0 70000x", 2, "fantomio-probe: set: V '70000x' is not a 32-bit integer"),
    ("set sb 0 1 --format csv", 2, "set: --format 'csv' is not one of text, json"),
    ("get sb", 2, "fantomio-probe: get takes 0 or 2 arguments (sa|sad|sb, N), given 1"),
    ("get sb 1x", 2, "fantomio-probe: get: N '1x' is not a 32-bit integer"),
    ("watch 0", 2, "fantomio-probe: watch: count '0' is out of range (1 to 1000000000)"),
    ("watch 99999999999999999999", 2, "watch: count '99999999999999999999' is out of range (1 to 1000000000)"),
    ("watch 1 2", 2, "fantomio-probe: watch takes options and at most a count, given 2 arguments"),
    ("watch --count 0", 2, "watch: --count '0' is out of range (1 to 1000000000)"),
    ("watch --count 1000000001", 2, "watch: --count '1000000001' is out of range (1 to 1000000000)"),
    ("watch --count ''", 2, "watch: --count '' is not a whole number (1 to 1000000000)"),
    ("watch --count 0x10", 2, "watch: --count '0x10' is not a whole number"),
    ("watch --interval 9", 2, "watch: --interval '9' is out of range (10 to 3600000 ms)"),
    ("watch --interval 3600001", 2, "watch: --interval '3600001' is out of range (10 to 3600000 ms)"),
    ("watch --interval 10ms", 2, "watch: --interval '10ms' is not a whole number (10 to 3600000 ms)"),
    ("watch --interval", 2, "fantomio-probe: watch: --interval needs a value"),
    ("watch --format xml", 2, "fantomio-probe: watch: --format 'xml' is not one of text, csv, json"),
    ("watch --every 5", 2, "watch: unknown option '--every' (--interval MS, --count N, --format F)"),
]


def run(args, env=None, dll=True):
    """Exit status, stdout and stderr of the probe, each through a file:
    Wine's own processes may inherit the output and would hold a pipe open."""
    cmd = ["wine", PROBE] + (["--dll", DLL] if dll and args[:1] != ["--dll"] else []) + args
    with tempfile.TemporaryFile() as o, tempfile.TemporaryFile() as e:
        rc = subprocess.call(cmd, cwd=WORK, stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                             env=dict(os.environ, **(env or {})), timeout=300)
        o.seek(0)
        e.seek(0)
        return rc, *(f.read().decode("utf-8", "replace").replace("\r\n", "\n") for f in (o, e))


def subset(want, got):
    """got has every field of want (lists: item by item, all of them)."""
    if isinstance(want, dict):
        return isinstance(got, dict) and all(k in got and subset(v, got[k]) for k, v in want.items())
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(map(subset, want, got))
    return want == got


def check_case(args, code, want, result):
    rc, stdout, stderr = result
    if rc != code:
        return f"exit {rc}, want {code}"
    if code == 0 and stderr:
        return "wrote on stderr"
    if code != 0 and stdout:
        return "failed, and wrote on stdout"
    if isinstance(want, list):
        try:
            got = [json.loads(line) for line in stdout.splitlines()]
        except ValueError as e:
            return f"a line is not JSON: {e}"
        return None if subset(want, got) else f"want JSON lines with {json.dumps(want)}"
    text = stdout if code == 0 else stderr
    return None if any(want in line for line in text.splitlines()) else f"want a line with: {want}"


# ---- every export ------------------------------------------------------------

def check_every_export(fails):
    rows = list(exports_ref.rows(MD))
    alias = exports_ref.aliases(MD)
    rc, helptext, _ = run(["help"])
    listed = {line.split()[0] for line in helptext.splitlines() if line.strip()}
    chain, want = [], []
    for name, family, args, result in rows:
        if name not in listed:
            fails.append(f"help does not list {name}")
        if name in alias and f"alias {alias[name]}" not in helptext:
            fails.append(f"help does not give {name} the alias {alias[name]}")
        for called in [name] + ([alias[name]] if name in alias else []):
            chain += ["+", "call", "--format", "json", called] + ["0"] * len(args)
            want.append({"export": called, "family": family, "args": [{"type": a} for a in args],
                         "result": {"type": result}})
    rc, stdout, stderr = run(chain[1:])
    got = [json.loads(line) for line in stdout.splitlines()]
    if rc != 0 or stderr or len(got) != len(want):
        fails.append(f"calls of every export: exit {rc}, {len(got)} of {len(want)} results\n{stderr}")
    for w, g in zip(want, got):
        if not subset(w, g):
            fails.append(f"call {w['export']}: want {json.dumps(w)}, got {json.dumps(g)}")
        elif g["popped"] != g["popped_expected"]:
            fails.append(f"call {w['export']}: the callee popped {g['popped']}, the table says {g['popped_expected']}")
    if not rows or len(alias) < 10:
        fails.append(f"{MD}: {len(rows)} exports, {len(alias)} aliases read")


# ---- watch ---------------------------------------------------------------------

TIME = "%Y-%m-%d %H:%M:%S.%f"
DAY0 = datetime.date(1899, 12, 30)


def check_sample(t, ea, ead, eb):
    """What the device reads in the second of local time t, after t."""
    fails = []
    if ea[2:] != [222, 333] or ead[3] != 333.33 or eb != [0, 1]:
        fails.append(f"fixed channels {ea[2:]}, {ead[3]}, {eb}")
    second = t.hour * 3600 + t.minute * 60 + t.second
    if ea[:2] != [t.second, second] or ead[:2] != [float(t.second), float(second)]:
        fails.append(f"seconds {ea[:2]}, {ead[:2]}: not those of {t}")
    day, fraction = divmod(ead[2], 1)
    ms = round(fraction * 86400000)
    if day != (t.date() - DAY0).days or ms // 1000 != second or ms < second * 1000 + t.microsecond // 1000:
        fails.append(f"date and time {ead[2]!r}: not within the second of {t}, after it")
    return fails


def check_samples(what, samples, count, interval):
    """samples: [(time text, ea, ead, eb)]."""
    fails, times = [], []
    if len(samples) != count:
        fails.append(f"{what}: {len(samples)} samples, want {count}")
    for text, ea, ead, eb in samples:
        t = datetime.datetime.strptime(text, TIME)
        fails += [f"{what} at {text}: {f}" for f in check_sample(t, ea, ead, eb)]
        times.append(t)
    if any(b <= a for a, b in zip(times, times[1:])):
        fails.append(f"{what}: timestamps not increasing: {[str(t) for t in times]}")
    if times and (times[-1] - times[0]).total_seconds() * 1000 < (len(times) - 1) * interval - 5:
        fails.append(f"{what}: {len(times)} samples within {times[-1] - times[0]}, want {interval} ms apart")
    return fails


def check_watch_csv(fails, count=40, interval=10):
    rc, stdout, stderr = run(["watch", "--interval", str(interval), "--count", str(count), "--format", "csv"])
    rows = list(csv.reader(io.StringIO(stdout)))
    head = "time,ea0,ea1,ea2,ea3,ead0,ead1,ead2,ead3,eb0,eb1".split(",")
    if rc != 0 or stderr or not rows or rows[0] != head:
        fails.append(f"watch csv: exit {rc}, first line {rows[:1]}\n{stderr}")
        return
    samples = []
    for row in rows[1:]:
        try:
            samples.append((row[0], [int(v) for v in row[1:5]], [float(v) for v in row[5:9]],
                            [int(v) for v in row[9:11]]))
            if len(row) != 11:
                raise ValueError(f"{len(row)} fields")
        except ValueError as e:
            fails.append(f"watch csv: line {row}: {e}")
    fails += check_samples("watch csv", samples, count, interval)


def check_watch_json(fails, count=40, interval=10):
    rc, stdout, stderr = run(["watch", "--count", str(count), "--interval", str(interval), "--format", "json"])
    if rc != 0 or stderr:
        fails.append(f"watch json: exit {rc}\n{stderr}")
        return
    samples = []
    for line in stdout.splitlines():
        try:
            s = json.loads(line)
            if set(s) != {"time", "ea", "ead", "eb"}:
                raise ValueError(f"fields {sorted(s)}")
            samples.append((s["time"], s["ea"], s["ead"], s["eb"]))
        except ValueError as e:
            fails.append(f"watch json: line {line!r}: {e}")
    fails += check_samples("watch json", samples, count, interval)


STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}"


def check_watch_text(fails, count=3):
    """To a file: blocks one after the other, each under its time."""
    rc, stdout, stderr = run(["watch", "--interval", "10", "--count", str(count)])
    blocks = stdout.split("\n\n")
    if rc != 0 or stderr or "\x1b" in stdout or len(blocks) != count:
        fails.append(f"watch text: exit {rc}, {len(blocks)} blocks, want {count} without escapes:\n{stdout!r}")
        return
    for b in blocks:
        lines = b.strip("\n").split("\n")
        if not re.fullmatch(STAMP, lines[0]) or len(lines) != 12 or not lines[1].startswith("kind "):
            fails.append(f"watch text: a block is not a time, a heading and ten inputs:\n{b}")


def check_watch_pty(fails, count=3):
    """Under a pseudo-terminal Wine's console takes the virtual-terminal mode
    but writes the sequences out as text: the probe must not send them.
    The console's own rendering is made of well-formed CSI sequences; what
    remains once they are taken out holds no escape and no sequence of the
    probe's spelled out ("[12A", "[J")."""
    master, slave = pty.openpty()
    p = subprocess.Popen(["wine", PROBE, "--dll", DLL, "watch", "--interval", "10", "--count", str(count)],
                         cwd=WORK, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    seen, deadline = b"", time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:   # every end of the slave closed
                break
            if not chunk:
                break
            seen += chunk
        elif p.poll() is not None:
            break
    os.close(master)
    rc = p.wait(timeout=60)
    text = re.sub(rb"\x1b\[[0-?]*[ -/]*[@-~]", b"", seen).decode("utf-8", "replace")
    stamps = re.findall(r"\d{4}-\d\d-\d\d\s*\d\d:\d\d:\d\d\.\d{3}", text)
    spelled = re.findall(r"\[\d*[AJ]", text)
    if rc != 0 or "\x1b" in text or spelled or len(stamps) != count:
        fails.append(f"watch under a terminal: exit {rc}, {len(stamps)} times (want {count}), "
                     f"escapes left: {text.count(chr(27))}, spelled out: {spelled[:3]}\n{seen[:400]!r}")


def check_environment(fails):
    """Without --dll the probe loads what FANTOMIO_DLL names."""
    rc, stdout, stderr = run(["list"], env={"FANTOMIO_DLL": "/nonexistent/from-env.dll"}, dll=False)
    if rc != 1 or stdout or "cannot load Z:\\nonexistent\\from-env.dll: " not in stderr:
        fails.append(f"FANTOMIO_DLL: exit {rc}, {stderr}")


def check_closed_pipe(fails):
    """watch with no count, read by one that stops after three lines as
    head -n 3 does: the probe ends at its next write, with exit status 0
    and nothing on stderr."""
    with tempfile.TemporaryFile() as e:
        p = subprocess.Popen(["wine", PROBE, "--dll", DLL, "watch", "--interval", "10", "--format", "csv"],
                             cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=e)
        lines = [p.stdout.readline() for _ in range(3)]
        p.stdout.close()
        try:
            rc = p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            rc = "none: still running a minute after the reader went away"
        e.seek(0)
        stderr = e.read().decode("utf-8", "replace")
    if rc != 0 or stderr or not lines[2].startswith(b"20"):
        fails.append(f"watch to a closed pipe: exit {rc}, lines {lines}\n{stderr}")


def check_full_disk(fails):
    """Output to /dev/full: exit status 1 and the system's word on stderr,
    whether the command writes once (list) or sample by sample (watch)."""
    for args in (["list"], ["watch", "--interval", "10", "--count", "3"]):
        with open("/dev/full", "wb") as full, tempfile.TemporaryFile() as e:
            rc = subprocess.call(["wine", PROBE, "--dll", DLL] + args, cwd=WORK,
                                 stdin=subprocess.DEVNULL, stdout=full, stderr=e, timeout=120)
            e.seek(0)
            stderr = e.read().decode("utf-8", "replace")
        if rc != 1 or not re.fullmatch(r"fantomio-probe: cannot write the output: .+ \(error 112\)\r?\n", stderr):
            fails.append(f"{' '.join(args)} >/dev/full: exit {rc}, stderr {stderr!r}")


def collect(check):
    fails = []
    check(fails)
    return fails


def main():
    # A probe kept running keeps one Wine server up for all the runs, which
    # then start in a fraction of the time.
    keep = subprocess.Popen(["wine", PROBE, "--dll", DLL, "watch", "--interval", "3600000", "--count", "2"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    checks = [check_every_export, check_watch_csv, check_watch_json, check_watch_text,
              check_watch_pty, check_environment, check_closed_pipe, check_full_disk]
    try:
        distinct = list(dict.fromkeys(args for args, _, _ in CASES))
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = dict(zip(distinct, pool.map(lambda a: run(shlex.split(a)), distinct)))
            found = list(pool.map(collect, checks))
    finally:
        keep.kill()
    tally = Tally("probe")
    for args, code, want in CASES:
        why = check_case(args, code, want, results[args])
        rc, stdout, stderr = results[args]
        tally.check(not why, f"probe {args}: {why}\n--- stdout\n{stdout}--- stderr\n{stderr}")
    for problems in found:
        tally.check(problems)
    return tally.done()


sys.exit(main())
