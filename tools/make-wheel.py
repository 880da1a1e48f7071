#!/usr/bin/env python3
"""Writes the Python module's wheel for a release package: the module
fantomio as the build puts it together, with the library inside it, so that
pip installs both without building anything and without writing into the
package.  Name, summary and Python versions come from pyproject.toml, the
version from fantomio/_version.py; the same inputs give the same bytes.

usage: make-wheel.py MODULE_DIR PLATFORM OUT_DIR LIBRARY[=PATH]...
MODULE_DIR holds pyproject.toml and fantomio/; PLATFORM is the wheel's
platform tag, or several joined by dots (linux_x86_64, win32.win_amd64);
each LIBRARY goes into the module's folder, at PATH inside it when given
(bin64/FANTOMIO.dll).  Prints the wheel's path.
"""
import base64
import hashlib
import os
import re
import sys
import tomllib
import zipfile

EPOCH = (1980, 1, 1, 0, 0, 0)   # every member's date: the bytes depend on the inputs only


def main():
    if len(sys.argv) < 5:
        print(next(l for l in __doc__.splitlines() if l.startswith("usage:")), file=sys.stderr)
        return 2
    module_dir, platform, out_dir = sys.argv[1:4]
    libraries = [a.partition("=") for a in sys.argv[4:]]
    project = tomllib.load(open(os.path.join(module_dir, "pyproject.toml"), "rb"))["project"]
    name = project["name"]
    version_py = open(os.path.join(module_dir, name, "_version.py"), encoding="utf-8").read()
    version = re.search(r'__version__ = "([^"]+)"', version_py).group(1)
    tag = f"py3-none-{platform}"
    info = f"{name}-{version}.dist-info"

    members = []   # (path in the wheel, bytes, mode)
    package = os.path.join(module_dir, name)
    for f in sorted(os.listdir(package)):
        if f.endswith(".py"):
            members.append((f"{name}/{f}", open(os.path.join(package, f), "rb").read(), 0o644))
    for library, _, inside in libraries:
        members.append((f"{name}/{inside or os.path.basename(library)}",
                        open(library, "rb").read(), 0o755))
    members.append((f"{info}/METADATA", (
        "Metadata-Version: 2.1\n"
        f"Name: {name}\n"
        f"Version: {version}\n"
        f"Summary: {project['description']}\n"
        f"Requires-Python: {project['requires-python']}\n").encode(), 0o644))
    members.append((f"{info}/WHEEL", (
        "Wheel-Version: 1.0\n"
        "Generator: fantomio tools/make-wheel.py\n"
        "Root-Is-Purelib: true\n" +
        "".join(f"Tag: py3-none-{p}\n" for p in platform.split("."))).encode(), 0o644))
    record = ""
    for path, data, _ in members:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += f"{path},sha256={digest},{len(data)}\n"
    record += f"{info}/RECORD,,\n"
    members.append((f"{info}/RECORD", record.encode(), 0o644))

    os.makedirs(out_dir, exist_ok=True)
    wheel = os.path.join(out_dir, f"{name}-{version}-{tag}.whl")
    with zipfile.ZipFile(wheel + ".part", "w", zipfile.ZIP_DEFLATED) as z:
        for path, data, mode in members:
            entry = zipfile.ZipInfo(path, EPOCH)
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    os.replace(wheel + ".part", wheel)
    print(wheel)
    return 0


sys.exit(main())
