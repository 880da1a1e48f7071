#!/usr/bin/env python3
"""libfantomio.so from a client written elsewhere: Python's ctypes.  Each
entry point's prototype comes from docs/exports.md (written from the export
table); the calls and their results from so-cases.txt.  Also: the library
exports exactly the reference's cdecl and parameter-text names; the lab
library (--lab) its control functions beside them.

usage: test_so.py libfantomio.so exports.md so-cases.txt [--lab]
"""
import ast
import ctypes
import os
import re
import struct
import subprocess
import sys

import exports_ref

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

CTYPE = {"int": ctypes.c_int32, "double": ctypes.c_double, "single": ctypes.c_float,
         "text": ctypes.c_char_p, "double*": ctypes.POINTER(ctypes.c_double),
         "single*": ctypes.POINTER(ctypes.c_float)}
BITS = {"double": "<d", "single": "<f", "double*": "<d", "single*": "<f"}


def prototypes(md):
    """name -> (argument types, result type) of the names Linux has."""
    out = {}
    for name, family, args, result in exports_ref.rows(md):
        if family == "cdecl" or re.fullmatch(r"(titre|detail)param(double)?", name):
            out[name] = (args, result)
    return out


def exported(lib):
    nm = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True, text=True, check=True)
    return {line.split()[-1] for line in nm.stdout.splitlines() if " T " in line}


def same(result, got, want):
    """Bit for bit for numbers, byte for byte for texts."""
    if isinstance(want, tuple):
        return isinstance(got, int) and want[0] <= got <= want[1]
    if result == "text":
        return got == want.encode("utf-8")
    if result in BITS:
        return struct.pack(BITS[result], got) == struct.pack(BITS[result], want)
    return got == want


def main():
    lib_path, md, cases = sys.argv[1:4]
    protos = prototypes(md)
    lab = {"fantomio_lab_status", "fantomio_lab_reset", "fantomio_lab_clock", "fantomio_lab_log"}
    lib = ctypes.CDLL(lib_path)
    tally = Tally("libfantomio.so")
    names = exported(lib_path)
    for n in protos:
        tally.check(n in names, f"{n}: in the reference, not exported")
    for n in names:
        tally.check(n in protos or ("--lab" in sys.argv[4:] and n in lab),
                    f"{n}: exported, not in the reference")
    for name, (args, result) in protos.items():
        fn = getattr(lib, name)
        fn.argtypes = [CTYPE[a] for a in args]
        fn.restype = CTYPE[result]
    for number, line in enumerate(open(cases, encoding="utf-8"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        name, args, want = (field.strip() for field in line.split("|"))
        fn = getattr(lib, name)
        # Arguments are Python expressions of this file's own table.
        argv = eval(f"({args},)", {"__builtins__": {}, "float": float}) if args else ()
        result = protos[name][1]
        got = fn(*argv)
        if want.startswith("*"):
            got, want = got.contents.value, ast.literal_eval(want[1:])
        elif ".." in want and not want.startswith('"'):
            want = tuple(int(x) for x in want.split(".."))
        else:
            want = ast.literal_eval(want)
        tally.check(same(result, got, want),
                    f"line {number}: {name}({args}) gave {got!r}, want {want!r}")
    return tally.done()


sys.exit(main())
