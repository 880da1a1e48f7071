#!/usr/bin/env python3
"""Checks a release package before it is handed out: it holds every part of
its layout, and every part that carries a version carries the same one.

usage: package-check.py ARCHIVE [VERSION]
ARCHIVE is FANTOMIO-<version>-win32.zip or fantomio-<version>-linux-<cpu>.tar.gz;
VERSION (default: the one in the archive's name) is the project's version.
Prints what is wrong and exits 1, or prints one line and exits 0.
"""
import io
import os
import re
import struct
import sys
import tarfile
import zipfile

COMMON = ["include/fantomio.h", "lib/cmake/FANTOMIO/FANTOMIOConfig.cmake",
          "lib/cmake/FANTOMIO/FANTOMIOConfigVersion.cmake", "lib/pkgconfig/fantomio.pc",
          "docs/exports.md", "docs/device.md", "docs/examples.md", "docs/windows.md",
          "docs/linux.md", "docs/lab.md", "README.md"]
LAYOUT = {
    "win32": COMMON + ["bin/FANTOMIO.dll", "bin/fantomio-probe.exe", "pascal/fantomio.pas",
                       "bin/lab/FANTOMIO.dll", "lib/libFANTOMIO.dll.a", "lib/FANTOMIO.lib",
                       "lib/FANTOMIO.def",
                       "bin64/FANTOMIO.dll", "lib64/libFANTOMIO.dll.a", "lib64/FANTOMIO.lib",
                       "lib/pkgconfig/fantomio64.pc"],
    "linux": COMMON + ["lib/libfantomio.so", "lib/lab/libfantomio.so"],
}
# The libraries, of which the Python module's wheel holds copies: {path in
# the package: path in the wheel}.
LIBRARIES = {"win32": {"bin/FANTOMIO.dll": "fantomio/FANTOMIO.dll",
                       "bin64/FANTOMIO.dll": "fantomio/bin64/FANTOMIO.dll"},
             "linux": {"lib/libfantomio.so": "fantomio/libfantomio.so"}}
# The DLLs, whose version resources carry the version, and each one's
# description: the lab and 64-bit builds say so.
DLLS = {"win32": {"bin/FANTOMIO.dll": "Appareil fictif",
                  "bin/lab/FANTOMIO.dll": "Appareil fictif (lab)",
                  "bin64/FANTOMIO.dll": "Appareil fictif (64 bits)"},
        "linux": {}}
# The wheel python/fantomio-<version>-py3-none-<platform>.whl holds these
# and the libraries.
WHEEL_HOLDS = ["fantomio/__init__.py", "fantomio/_exports.py", "fantomio/_version.py"]
# The wheel's platform tags: both Windows Pythons.
WINDOWS_PLATFORM = "win32.win_amd64"


def members(path):
    """{path inside the top folder: bytes}, and the set of top folders."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            items = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
    else:
        with tarfile.open(path) as t:
            items = {m.name: t.extractfile(m).read() for m in t.getmembers() if m.isfile()}
    return ({n.partition("/")[2]: data for n, data in items.items()},
            {n.partition("/")[0] for n in items})


def dll_versions(data):
    """The versions in a DLL's version resource: the fixed file and product
    versions, and the FileVersion and ProductVersion strings."""
    found = {}
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at >= 0:
        fms, fls, pms, pls = struct.unpack_from("<4I", data, at + 8)
        found["fixed file version"] = f"{fms >> 16}.{fms & 0xFFFF}.{fls >> 16}.{fls & 0xFFFF}"
        found["fixed product version"] = f"{pms >> 16}.{pms & 0xFFFF}.{pls >> 16}.{pls & 0xFFFF}"
    for key in ("FileVersion", "ProductVersion", "FileDescription"):
        k = (key + "\0").encode("utf-16-le")
        at = data.find(k)
        if at < 0:
            continue
        at += len(k)
        while data[at:at + 2] == b"\0\0":
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        found[f"string {key}"] = data[at:end].decode("utf-16-le")
    return found


def wheel_parts(files, kind, top):
    """What is wrong with the package's wheel, the versions it carries as
    (part, version) pairs, and {path in the package: (the wheel's name for
    its copy, the copy's bytes)} of the libraries it holds."""
    wheels = [f for f in files if re.fullmatch(r"python/[^/]+\.whl", f)]
    if len(wheels) != 1:
        return [f"python/ holds {len(wheels)} wheels of the module, not one"], [], {}
    (path,) = wheels
    platform = WINDOWS_PLATFORM if kind == "win32" else "linux_" + top.rsplit("-linux-", 1)[1]
    m = re.fullmatch(r"python/fantomio-(.+)-py3-none-(.+)\.whl", path)
    if not m:
        return [f"{path} is not the name of the module's wheel"], [], {}
    wrong, seen = [], [(f"{path} (its name)", m.group(1))]
    if m.group(2) != platform:
        wrong.append(f"{path} is for {m.group(2)}, not {platform}")
    try:
        with zipfile.ZipFile(io.BytesIO(files[path])) as z:
            inside = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
    except zipfile.BadZipFile:
        return wrong + [f"{path} is not a zip archive"], seen, {}
    libraries = LIBRARIES[kind]
    wrong += [f"{path}: {f} is missing" for f in WHEEL_HOLDS + list(libraries.values())
              if f not in inside]
    metadata = [f for f in inside if f.endswith(".dist-info/METADATA")]
    text = lambda f: inside[f].decode("utf-8", "replace")
    for part, pattern in [("fantomio/_version.py", r'__version__ = "([^"]*)"')] + \
                         [(f, r"(?m)^Version: *(\S*)") for f in metadata]:
        if part in inside:
            v = re.search(pattern, text(part))
            seen.append((f"{path}: {part}", v.group(1) if v else "no version"))
    if not metadata:
        wrong.append(f"{path}: no .dist-info/METADATA")
    return wrong, seen, {lib: (f"{path}: {copy}", inside[copy])
                         for lib, copy in libraries.items() if copy in inside}


def four(version):
    """1.0.0 as the version resource shows it: 1.0.0.0."""
    parts = version.split(".")
    return ".".join(parts + ["0"] * (4 - len(parts)))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    path = sys.argv[1]
    base = os.path.basename(path)
    m = re.fullmatch(r"(FANTOMIO-(.+)-win32)\.zip|(fantomio-(.+)-linux-[^-]+)\.tar\.gz", base)
    if not m:
        print(f"package: {base} is not the name of a release package")
        return 1
    kind = "win32" if m.group(1) else "linux"
    top, named = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
    want = sys.argv[2] if len(sys.argv) == 3 else named
    files, tops = members(path)
    wrong = []
    if tops != {top}:
        wrong.append(f"the archive's top folders are {sorted(tops)}, not [{top!r}]")
    wrong += [f"{f} is missing" for f in LAYOUT[kind] if f not in files]

    # (part, version it carries, version it must carry)
    seen = [("the archive's name", named, want)]
    wrong_wheel, wheel_seen, wheel_library = wheel_parts(files, kind, top)
    wrong += wrong_wheel
    seen += [(part, got, want) for part, got in wheel_seen]
    text = lambda f: files.get(f, b"").decode("utf-8", "replace")
    for part, pattern in (("lib/cmake/FANTOMIO/FANTOMIOConfigVersion.cmake",
                           r'set\(PACKAGE_VERSION "([^"]*)"\)'),
                          ("lib/pkgconfig/fantomio.pc", r"(?m)^Version: *(\S*)"),
                          ("lib/pkgconfig/fantomio64.pc", r"(?m)^Version: *(\S*)"),
                          ("README.md", r"^# FANTOMIO (\S+) ")):
        if part in files:
            v = re.search(pattern, text(part))
            seen.append((part, v.group(1) if v else "no version", want))
    if kind == "win32" and "bin/fantomio-probe.exe" in files:
        # The probe's -V text, "fantomio-probe 1.0.0", stands whole in it.
        v = re.search(rb"fantomio-probe (\d[0-9.]*)\0", files["bin/fantomio-probe.exe"])
        seen.append(("bin/fantomio-probe.exe", v.group(1).decode() if v else "no version", want))
    for dll, description in DLLS[kind].items():
        if dll not in files:
            continue
        found = dll_versions(files[dll])
        for what in ("fixed file version", "fixed product version",
                     "string FileVersion", "string ProductVersion"):
            seen.append((f"{dll} ({what})", found.get(what, "none"), four(want)))
        seen.append((f"{dll} (its description)", found.get("string FileDescription", "none"),
                     description))
    wrong += [f"{part} says {got}, want {expect}" for part, got, expect in seen if got != expect]

    # The lab build exports its control functions; the product never.
    lab_libraries = {"win32": ("bin/FANTOMIO.dll", "bin/lab/FANTOMIO.dll"),
                     "linux": ("lib/libfantomio.so", "lib/lab/libfantomio.so")}[kind]
    for path, lab in zip(lab_libraries, (False, True)):
        if path in files and (b"fantomio_lab_status\0" in files[path]) != lab:
            wrong.append(f"{path} {'lacks' if lab else 'has'} the lab's control functions")

    for lib, (name, copy) in wheel_library.items():
        if lib in files and files[lib] != copy:
            wrong.append(f"{name} is not the same file as {lib}")

    if wrong:
        print(f"package: {base} is not a release of version {want}:")
        for w in wrong:
            print(f"  {w}")
        return 1
    print(f"package: {base}: {len(files)} files, every part at version {want}")
    return 0


sys.exit(main())
