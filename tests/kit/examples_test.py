#!/usr/bin/env python3
"""The worked examples of docs/examples.md, built and run as the page says:
each block that follows an "<!-- example: NAME -->" line is written to NAME
in an empty folder of its own, the page's shell block that follows it (the
commands that build and run it) is run there, and what it prints must be
the page's "Output:" block that follows; the build must warn of nothing.
TREE names a checkout made of the source's include/ and the build folder
(build/win32 or build/native), FPC the Free Pascal cross compiler.

usage: examples_test.py win32|native EXAMPLES_MD SOURCE_DIR BUILD_DIR [FPC_DIR]
The win32 build runs the C and Pascal examples (under Wine), the native
build the Python one.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402


def examples(md):
    """[(name, code, commands, expected output)] in the page's order."""
    text = open(md, encoding="utf-8").read()
    found = []
    starts = list(re.finditer(r"<!-- example: (\S+) -->\n```\w*\n(.*?)```\n", text, re.S))
    for i, m in enumerate(starts):
        rest = text[m.end():starts[i + 1].start() if i + 1 < len(starts) else len(text)]
        sh = re.search(r"```sh\n(.*?)```\n", rest, re.S)
        out = re.search(r"Output:\n\n```text\n(.*?)```\n", rest, re.S)
        found.append((m.group(1), m.group(2), sh and sh.group(1), out and out.group(1)))
    return found


def run(cmd, cwd, env):
    """Exit code, stdout and stderr of cmd, through files: Wine's own
    processes may inherit the output and would hold a pipe open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        rc = subprocess.call(cmd, cwd=cwd, env=env, stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        decode = lambda f: f.read().decode("utf-8", "replace").replace("\r", "")
        return rc, decode(out), decode(err)


def main():
    mode, md, source, build = sys.argv[1:5]
    fpc = sys.argv[5] if len(sys.argv) > 5 else ""
    root = tempfile.mkdtemp(prefix="fantomio-examples-")
    tree = os.path.join(root, "tree")
    os.makedirs(os.path.join(tree, "build"))
    os.symlink(os.path.abspath(os.path.join(source, "include")), os.path.join(tree, "include"))
    os.symlink(os.path.abspath(build), os.path.join(tree, "build", mode))
    env = dict(os.environ, TREE=tree, FPC=os.path.abspath(fpc) if fpc else "")
    tally = Tally("examples")
    for name, code, commands, want in examples(md):
        if (mode == "native") != name.endswith(".py"):
            continue
        if not commands or want is None:
            tally.fail(f"{name}: the page gives no {'commands' if not commands else 'output'}")
            continue
        work = os.path.join(root, name)
        os.makedirs(work)
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(code)
        rc, out, err = run(["bash", "-euo", "pipefail", "-c", commands], work, env)
        warned = [line for line in (out + err).splitlines() if "warning" in line.lower()]
        tally.check(rc == 0 and out == want and not warned,
                    f"{name}: exit {rc}, printed:\n{out}wanted:\n{want}stderr:\n{err}")
    code = tally.done()
    if not code:
        shutil.rmtree(root, ignore_errors=True)
    return code


sys.exit(main())
