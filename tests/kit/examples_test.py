#!/usr/bin/env python3
"""The worked examples of docs/examples.md, built and run: each block that
follows an "<!-- example: NAME -->" line is written to NAME, built, run, and
what it prints must be the page's "Output:" block that follows it.

usage: examples_test.py win32 EXAMPLES_MD BUILD_DIR CC INCLUDE_DIR FPC_DIR
       examples_test.py native EXAMPLES_MD LIBFANTOMIO_SO
In the win32 build the C and Pascal examples run under Wine beside
FANTOMIO.dll; in the native build the Python example runs beside
libfantomio.so.
"""
import os
import re
import subprocess
import sys
import tempfile


def examples(md):
    """[(name, code, expected output)] in the page's order."""
    text = open(md, encoding="utf-8").read()
    found = []
    for m in re.finditer(r"<!-- example: (\S+) -->\n```\w*\n(.*?)```\n", text, re.S):
        rest = text[m.end():]
        out = re.search(r"Output:\n\n```text\n(.*?)```\n", rest, re.S)
        found.append((m.group(1), m.group(2), out.group(1) if out else None))
    return found


def run(cmd, cwd):
    """Exit code and output (stdout and stderr) of cmd, through a file: Wine's
    own processes may inherit the output and would hold a pipe open."""
    with tempfile.TemporaryFile() as f:
        rc = subprocess.call(cmd, cwd=cwd, stdout=f, stderr=subprocess.STDOUT)
        f.seek(0)
        return rc, f.read().decode("utf-8", "replace").replace("\r", "")


def main():
    mode, md = sys.argv[1], sys.argv[2]
    fails, ran = [], 0
    work = tempfile.mkdtemp()
    for name, code, want in examples(md):
        ext = os.path.splitext(name)[1]
        if (mode == "native") != (ext == ".py"):
            continue
        src = os.path.join(work, name)
        with open(src, "w", encoding="utf-8") as f:
            f.write(code)
        if mode == "native":
            so = sys.argv[3]
            cmd, cwd = [sys.executable, src], os.path.dirname(os.path.abspath(so))
        else:
            build, cc, include, fpc = sys.argv[3:7]
            build, include, fpc = (os.path.abspath(p) for p in (build, include, fpc))
            exe = os.path.join(build, "example-" + os.path.splitext(name)[0] + ".exe")
            if ext == ".c":
                built = [cc, "-std=c99", "-Wall", "-Werror", "-I", include, src, "-o", exe,
                         os.path.join(build, "libFANTOMIO.dll.a"), "-static"]
            else:
                built = [os.path.join(fpc, "ppc386"), "-Twin32", "-Pi386", "-vew",
                         "-Fu" + os.path.join(fpc, "units"), "-Fu" + include,
                         "-FU" + work, "-o" + exe, src]
            rc, out = run(built, work)
            if rc != 0:
                fails.append(f"{name}: does not build:\n{out}")
                continue
            cmd, cwd = ["wine", exe], build
        rc, out = run(cmd, cwd)
        ran += 1
        if rc != 0 or want is None or out != want:
            fails.append(f"{name}: exit {rc}, printed:\n{out}wanted:\n{want}")
    for f in fails:
        print("FAIL", f)
    if not ran and not fails:
        fails.append("no example found")
        print("FAIL no example found")
    print(f"examples: {ran} run, {len(fails)} failed")
    return 1 if fails else 0


sys.exit(main())
