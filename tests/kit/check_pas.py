#!/usr/bin/env python3
"""The Pascal unit against the export reference: every export of
docs/exports.md (written from the export table) is declared once in
include/fantomio.pas, under its own name, with its family's convention and
its argument and result types in order, and nothing else is declared.

usage: check_pas.py fantomio.pas exports.md
"""
import os
import re
import sys

import exports_ref

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

PASCAL = {"int": "LongInt", "double": "Double", "single": "Single", "text": "PAnsiChar",
          "double*": "PDouble", "single*": "PSingle"}
FAMILY = {"register": "register", "stdcall": "stdcall", "cdecl": "cdecl"}


def expected(md):
    """name -> (convention, [argument types], result type) from the reference."""
    out = {}
    for name, family, args, result in exports_ref.rows(md):
        out[name] = (FAMILY[family], [PASCAL[a] for a in args], PASCAL[result])
    return out


def declared(pas):
    """name -> (convention, [argument types], result type) from the unit."""
    text = open(pas, encoding="utf-8").read()
    out, fails = {}, []
    decl = re.compile(r"function (\w+)(?:\(([^)]*)\))?: (\w+); (\w+); "
                      r"external FANTOMIO_DLL name '([^']+)';")
    for ident, params, result, conv, name in decl.findall(text):
        if ident != name:
            fails.append(f"{name}: declared as {ident}")
        types = []
        for group in filter(None, (params or "").split(";")):
            names, typ = group.split(":")
            types += [typ.strip()] * len(names.split(","))
        if name in out:
            fails.append(f"{name}: declared twice")
        out[name] = (conv, types, result)
    return out, fails


def main():
    tally = Tally("pascal unit")
    want = expected(sys.argv[2])
    got, fails = declared(sys.argv[1])
    for f in fails:
        tally.fail(f)
    for name, sig in want.items():
        if name not in got:
            tally.fail(f"{name}: not declared")
        else:
            tally.check(got[name] == sig, f"{name}: declared {got[name]}, exported {sig}")
    for name in got:
        if name not in want:
            tally.fail(f"{name}: declared, not exported")
    return tally.done()


sys.exit(main())
