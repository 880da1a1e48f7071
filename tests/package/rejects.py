#!/usr/bin/env python3
"""What the package command refuses, each case with the message it must give:
  - a package one of whose parts is missing, or carries another version
    than the others (the module's wheel and what it holds among them), or
    whose library copy in the wheel differs (tools/package-check.py
    on altered copies of a good package, which itself passes);
  - a tree that is not a git checkout, or has changes not committed
    (tools/package.sh, before anything is built).

usage: rejects.py ARCHIVE PACKAGE_CHECK PACKAGE_SH
"""
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402


def read(archive):
    """[(name, bytes)] of the archive's files."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            return [(i.filename, z.read(i)) for i in z.infolist() if not i.is_dir()]
    with tarfile.open(archive) as t:
        return [(m.name, t.extractfile(m).read()) for m in t.getmembers() if m.isfile()]


def write(archive, files):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive, "w") as z:
            for name, data in files:
                z.writestr(name, data)
        return
    with tarfile.open(archive, "w:gz") as t:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))


def bump_dll(data):
    """The DLL with its fixed file version's last number raised by one."""
    at = data.find(struct.pack("<I", 0xFEEF04BD)) + 12
    ls = struct.unpack_from("<I", data, at)[0]
    return data[:at] + struct.pack("<I", ls + 1) + data[at + 4:]


def edit(files, suffix, change):
    """files with change applied to the one whose name ends with suffix."""
    return [(n, change(d) if n.endswith(suffix) else d) for n, d in files]


def in_wheel(suffix, change):
    """A change of the module's wheel: change applied to its member whose
    name ends with suffix."""
    def rewrite(data):
        out = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(data)) as z, zipfile.ZipFile(out, "w") as w:
            for i in z.infolist():
                d = z.read(i)
                w.writestr(i, change(d) if i.filename.endswith(suffix) else d)
        return out.getvalue()
    return rewrite


def main():
    archive, check, package_sh = sys.argv[1:4]
    base = os.path.basename(archive)
    version = re.search(r"-(\d[\d.]*)-", base).group(1)
    files = read(archive)
    win32 = base.endswith(".zip")
    lib = "bin/FANTOMIO.dll" if win32 else "lib/libfantomio.so"
    other = version + ".1"
    # (what, archive name, files, phrase the refusal must contain; None: accepted)
    cases = [
        ("the package as made", base, files, None),
        ("a missing page", base, [f for f in files if not f[0].endswith("docs/device.md")],
         "docs/device.md is missing"),
        ("another version in fantomio.pc", base,
         edit(files, "fantomio.pc", lambda d: d.replace(f"Version: {version}".encode(),
                                                       f"Version: {other}".encode())),
         f"lib/pkgconfig/fantomio.pc says {other}, want {version}"),
        ("another version in the Python module", base,
         edit(files, ".whl", in_wheel("_version.py", lambda d: d.replace(version.encode(),
                                                                        other.encode()))),
         f"fantomio/_version.py says {other}"),
        ("another version in the wheel's metadata", base,
         edit(files, ".whl", in_wheel("METADATA", lambda d: d.replace(f"Version: {version}".encode(),
                                                                     f"Version: {other}".encode()))),
         f".dist-info/METADATA says {other}"),
        ("a wheel of another version", base,
         [(n.replace(f"fantomio-{version}-py3", f"fantomio-{other}-py3"), d) for n, d in files],
         f"(its name) says {other}, want {version}"),
        ("another version in the CMake version file", base,
         edit(files, "FANTOMIOConfigVersion.cmake",
              lambda d: d.replace(f'PACKAGE_VERSION "{version}"'.encode(),
                                  f'PACKAGE_VERSION "{other}"'.encode())),
         f"FANTOMIOConfigVersion.cmake says {other}"),
        ("a library copy in the wheel that differs", base,
         edit(files, ".whl", in_wheel(os.path.basename(lib), lambda d: d + b"\0")),
         f"is not the same file as {lib}"),
        ("a name of another version", base.replace(version, other, 1), files,
         f"the archive's name says {other}, want {version}"),
    ]
    if win32:
        # The probe's version text, its last digit changed (the length kept).
        probe_other = version[:-1] + ("1" if version[-1] != "1" else "2")
        cases.append(("another version in the probe", base,
                      edit(files, "bin/fantomio-probe.exe",
                           lambda d: d.replace(f"fantomio-probe {version}\0".encode(),
                                               f"fantomio-probe {probe_other}\0".encode())),
                      f"bin/fantomio-probe.exe says {probe_other}, want {version}"))
        cases.append(("another version in the DLL's resource", base,
                      edit(edit(files, lib, bump_dll), ".whl",
                           in_wheel("fantomio/FANTOMIO.dll", bump_dll)),
                      "bin/FANTOMIO.dll (fixed file version) says"))
        dll64 = "bin64/FANTOMIO.dll"
        cases += [
            ("another version in the 64-bit DLL's resource", base,
             edit(edit(files, dll64, bump_dll), ".whl",
                  in_wheel("fantomio/" + dll64, bump_dll)),
             f"{dll64} (fixed file version) says"),
            ("a 64-bit DLL copy in the wheel that differs", base,
             edit(files, ".whl", in_wheel("fantomio/" + dll64, lambda d: d + b"\0")),
             f"is not the same file as {dll64}"),
            ("no 64-bit DLL", base, [f for f in files if not f[0].endswith(dll64)],
             f"{dll64} is missing"),
            ("another version in fantomio64.pc", base,
             edit(files, "fantomio64.pc", lambda d: d.replace(f"Version: {version}".encode(),
                                                             f"Version: {other}".encode())),
             f"lib/pkgconfig/fantomio64.pc says {other}, want {version}"),
        ]
    tally = Tally("package refusals")
    work = tempfile.mkdtemp()
    for what, name, content, phrase in cases:
        path = os.path.join(work, name)
        write(path, content)
        p = subprocess.run([sys.executable, check, path, version], capture_output=True, text=True)
        out = p.stdout + p.stderr
        if phrase is None:
            tally.check(p.returncode == 0, f"{what}: refused:\n{out}")
        else:
            tally.check(p.returncode == 1 and phrase in out,
                        f"{what}: exit {p.returncode}, wanted a refusal naming {phrase!r}:\n{out}")
        os.remove(path)

    # The tree: package.sh alone in a folder, which is not a checkout, then a
    # checkout with an untracked file, then one with a changed file.
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "tools"))
    shutil.copy(package_sh, os.path.join(tree, "tools", "package.sh"))
    git = lambda *a: subprocess.run(["git", "-C", tree, "-c", "user.name=t", "-c", "user.email=t@t",
                                     *a], capture_output=True, check=True)
    steps = [
        ("a folder that is not a checkout", lambda: None, "is not a git checkout"),
        ("an untracked file", lambda: (git("init", "-q"), git("add", "tools"),
                                       git("commit", "-qm", "tools"),
                                       open(os.path.join(tree, "new.txt"), "w").close()),
         "?? new.txt"),
        ("a changed file", lambda: (os.remove(os.path.join(tree, "new.txt")),
                                    open(os.path.join(tree, "tools", "package.sh"), "a").write("#\n")),
         " M tools/package.sh"),
    ]
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    env["GIT_CEILING_DIRECTORIES"] = work   # no checkout above the folder counts
    for what, prepare, phrase in steps:
        prepare()
        p = subprocess.run(["bash", os.path.join(tree, "tools", "package.sh")], cwd=tree, env=env,
                           capture_output=True, text=True)
        out = p.stdout + p.stderr
        tally.check(p.returncode == 1 and phrase in out
                    and not os.path.exists(os.path.join(tree, "dist")),
                    f"package.sh with {what}: exit {p.returncode}, wanted a refusal "
                    f"naming {phrase!r}:\n{out}")
    shutil.rmtree(work, ignore_errors=True)
    return tally.done()


sys.exit(main())
