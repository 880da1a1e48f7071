#!/usr/bin/env python3
"""The source tree's own rules, checked over every tracked C and C++ file:
each header's include guard is its path (fp/ieee.h is FANTOMIO_FP_IEEE_H),
so no two headers share one; and every include of the project's own files
names its folder from the root ("fp/ieee.h", "device/clock.h"), so that
no two files of one name can be mistaken for each other.  Only the host
kit's header (include/fantomio.h, which hosts include by its bare name) and
headers written into the build folder stand apart."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
BARE = {"fantomio.h", "fantomio_version.h"}   # the kit's header; written by the build

def tracked():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True, check=True)
    return [f for f in out.stdout.decode().split("\0") if re.search(r"\.(c|cpp|h)$", f)]

def expected_guard(path):
    return "FANTOMIO_" + re.sub(r"[^A-Za-z0-9]", "_", path[:-2]).upper() + "_H"

def main():
    files = tracked()
    tally = Tally("tree sources")
    seen = {}
    for f in files:
        failures = []
        text = open(os.path.join(ROOT, f), encoding="utf-8", errors="replace").read()
        if f.endswith(".h") and f != "include/fantomio.h":
            m = re.search(r"^#ifndef (\w+)\n#define \1$", text, re.M)
            want = expected_guard(f)
            if not m:
                failures.append(f"{f}: no include guard (#ifndef {want} / #define {want})")
            elif m.group(1) != want:
                failures.append(f"{f}: include guard {m.group(1)}, expected {want}")
            elif m.group(1) in seen:
                failures.append(f"{f}: include guard {m.group(1)} also guards {seen[m.group(1)]}")
            if m:
                seen.setdefault(m.group(1), f)
        for n, line in enumerate(text.splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m or m.group(1) in BARE:
                continue
            inc = m.group(1)
            if "/" not in inc:
                failures.append(f'{f}:{n}: #include "{inc}" names no folder')
            elif not os.path.exists(os.path.join(ROOT, inc)):
                failures.append(f'{f}:{n}: #include "{inc}" is not a file from the root')
        tally.check(failures)
    return tally.done()

if __name__ == "__main__":
    sys.exit(main())
