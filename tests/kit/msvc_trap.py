#!/usr/bin/env python3
"""The register family under MSVC: a host built in MSVC mode (clang with
lld-link) that calls one fails to build, with a message that names the
stdcall and cdecl forms to use; FANTOMIO.lib carries no register-family
name, so a host that declares one itself fails to link; the GNU import
library keeps them all.

usage: msvc_trap.py CLANG LLD_LINK LLVM_NM INCLUDE_DIR FANTOMIO.lib
                    libFANTOMIO.dll.a EXPORTS_MD
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import exports_ref

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

ARG = {"int": "0", "double": "0.0", "double*": "&d", "text": "\"\""}
# Inline helpers of the header that call the register family.
WRAPPERS = {"fantomio_sadouble": "sadouble", "fantomio_sbdouble": "sbdouble"}


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def symbols(nm, lib):
    """The export names an import library links, undecorated: "_stdea@4"
    is stdea, "__cea" is _cea."""
    rc, out = run([nm, lib], None)
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "T" and not parts[2].startswith("__imp_"):
            names.add(re.sub(r"@\d+$", "", parts[2])[1:])
    return names


def main():
    clang, lld_link, nm, include, ms_lib, gnu_lib, md = sys.argv[1:8]
    include, ms_lib = os.path.abspath(include), os.path.abspath(ms_lib)
    rows = list(exports_ref.rows(md))
    by_stem = {}
    for name, family, _, _ in rows:
        by_stem.setdefault(exports_ref.stem(name), []).append((name, family))
    register = {name: args for name, family, args, _ in rows if family == "register"}
    tally = Tally("msvc trap")
    check = tally.check

    def instead(name):
        """The stdcall and cdecl forms of a register export's operation; for
        psad, which has none, those of sad."""
        s = exports_ref.stem(name)
        alt = [n for n, f in by_stem[s] if f != "register"]
        return alt or [n for n, f in by_stem[s[1:]] if f != "register"]

    work = tempfile.mkdtemp()
    # 1. Every register call, and the header's helpers, stop the build.
    calls = dict(register)
    calls.update({w: register[r][::-1] for w, r in WRAPPERS.items()})
    src = "#include \"fantomio.h\"\n" + "".join(
        f"void call_{n}(void) {{ double d = 0; (void)d; (void){n}({', '.join(ARG[a] for a in args)}); }}\n"
        for n, args in calls.items())
    write(os.path.join(work, "trap.c"), src)
    rc, out = run([clang, "--target=i686-pc-windows-msvc", "-fsyntax-only", "-ferror-limit=0",
                   "-I", include, "trap.c"], work)
    check(rc != 0, "a host calling the register family in MSVC mode builds")
    errors = dict(re.findall(r"error: '(\w+)' is unavailable: (.*)", out))
    for n in calls:
        want = instead(WRAPPERS.get(n, n))
        msg = errors.get(n)
        check(msg is not None and all(re.search(rf"\b{w}\b", msg) for w in want),
              f"{n}: message {msg!r}, want one naming {', '.join(want)}")

    # 2. Declared by the host itself, ea still does not link with FANTOMIO.lib.
    write(os.path.join(work, "own.c"),
          "int ea(int);\nint _fltused;\nint __cdecl start(void) { return ea(2); }\n")
    rc, out = run([clang, "--target=i686-pc-windows-msvc", "-c", "own.c", "-o", "own.obj"], work)
    check(rc == 0, f"own.c does not compile:\n{out}")
    rc, out = run([lld_link, "/nologo", "/entry:start", "/subsystem:console", "/nodefaultlib",
                   "/out:own.exe", "own.obj", ms_lib], work)
    check(rc != 0 and "_ea" in out, f"ea(2) links with FANTOMIO.lib (exit {rc}):\n{out}")

    # 3. The import libraries' names.
    ms, gnu = symbols(nm, ms_lib), symbols(nm, gnu_lib)
    other = {n for n, f, _, _ in rows if f != "register"}
    check(not ms & set(register), f"FANTOMIO.lib links {sorted(ms & set(register))}")
    check(other <= ms, f"FANTOMIO.lib lacks {sorted(other - ms)}")
    check(set(register) | other <= gnu, f"libFANTOMIO.dll.a lacks {sorted((set(register) | other) - gnu)}")

    shutil.rmtree(work, ignore_errors=True)
    return tally.done()


sys.exit(main())
