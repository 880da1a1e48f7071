#!/usr/bin/env python3
"""The walkthroughs of docs/windows.md, docs/linux.md and docs/lab.md, run from a release
package alone: the package is unpacked into an empty folder, the pages are
read from its docs/, their files (each code block after "<!-- file: NAME -->")
are written into another empty folder, and the block marked
"<!-- run: ID -->" is run there with SDK naming the unpacked package.  What
it prints must be every "Output:" block (or expected text) marked with the
same ID.  A shell block is run as it stands; IDs whose commands cannot run
on this machine (MSVC, Windows Python) have a recipe here that does the
same with the tools that can, and some IDs are checks of this file's own
(the 64-bit host suite against the package's 64-bit DLL).  A package is
read-only to its walkthroughs: after every run each file and folder of the
unpacked package must be there with the same content, and nothing added.
The caller gives the Wine prefix: a 64-bit one for the 64-bit IDs.

usage: walkthroughs.py ARCHIVE ID [--fpc DIR] [--fpc64 DIR] [--clang C] [--clang-cl C] [--lld-link L]
                        [--dlltool D] [--nm N] [--tests64 EXE --groups "G..."]
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

PAGES = ("windows.md", "linux.md", "lab.md")


def unpack(archive, into):
    """Unpacks archive into the empty folder into; returns its top folder."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)
    else:
        with tarfile.open(archive) as t:
            t.extractall(into)
    (top,) = os.listdir(into)
    return os.path.join(into, top)


def read_pages(sdk):
    """{file name: code}, {ID: [(language, block)]} of the package's pages;
    language "output" for an expected output."""
    files, runs = {}, {}
    for page in PAGES:
        text = open(os.path.join(sdk, "docs", page), encoding="utf-8").read()
        for m in re.finditer(r"<!-- file: (\S+) -->\n```\w*\n(.*?)```\n", text, re.S):
            if m.group(1) in files:
                raise SystemExit(f"FAIL {m.group(1)}: two files of that name")
            files[m.group(1)] = m.group(2)
        for m in re.finditer(r"<!-- run: (\S+) -->\n", text):
            rest, blocks = text[m.end():], runs.setdefault(m.group(1), [])
            code = re.match(r"```(\w+)\n(.*?)```\n", rest, re.S)
            if code:
                lang = "output" if code.group(1) == "text" else code.group(1)
                blocks.append((lang, code.group(2)))
                rest = rest[code.end():]
            out = re.match(r"\s*Output:\n\n```text\n(.*?)```\n", rest, re.S)
            if out:
                blocks.append(("output", out.group(1)))
    return files, runs


def run(cmd, cwd, env=None, shell=False):
    """Exit code, stdout and stderr, through files: Wine's own processes may
    inherit the output and would hold a pipe open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        rc = subprocess.call(cmd, cwd=cwd, env=env, stdout=out, stderr=err, shell=shell)
        out.seek(0)
        err.seek(0)
        decode = lambda f: f.read().decode("utf-8", "replace").replace("\r", "")
        return rc, decode(out), decode(err)


def environment(sdk, args):
    """A user's environment: no setting of pip's, nor one that keeps Python
    from writing its caches where it would."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("PIP_") and k not in ("PYTHONDONTWRITEBYTECODE", "PYTHONPYCACHEPREFIX")}
    # Debian's own Python first: venv and ctypes come from it.
    env["PATH"] = os.path.dirname(sys.executable) + os.pathsep + env.get("PATH", "")
    env["SDK"] = sdk
    if args.fpc:
        env["FANTOMIO_FPC"] = args.fpc
    if args.fpc64:
        env["FANTOMIO_FPC64"] = args.fpc64
    return env


def run_shell(code, work, env):
    """A shell block; fpc is the i386-win32 cross compiler with its units,
    or for -Twin64 Debian's x86-64 compiler with the win64 ones."""
    prelude = ('fpc() {\n'
               '  case " $* " in\n'
               '    *" -Twin64 "*) "$FANTOMIO_FPC64/ppcx64" -n -Fu"$FANTOMIO_FPC64/units" "$@" ;;\n'
               '    *) "$FANTOMIO_FPC/ppc386" -Fu"$FANTOMIO_FPC/units" "$@" ;;\n'
               '  esac\n'
               '}\n')
    return run(["bash", "-euo", "pipefail", "-c", prelude + code], work, env)


# What MSVC's target is for each width: clang's target, dlltool's machine,
# lld-link's, ExitProcess as the import library names it, the package's
# folders of the DLL and of FANTOMIO.lib.
MSVC = {32: ("i686-pc-windows-msvc", "i386", "x86", "ExitProcess@4", "bin", "lib"),
        64: ("x86_64-pc-windows-msvc", "i386:x86-64", "x64", "ExitProcess", "bin64", "lib64")}


def recipe_msvc(sdk, work, env, args, trap=False, bits=32, sources=("host.c",)):
    """The sources (or trap.c) built as MSVC builds them for bits: clang in
    MSVC mode (for x64 clang-cl, with cl's options, when --clang-cl names
    it), lld-link, FANTOMIO.lib; printf and ExitProcess from import
    libraries of their own, for want of the Windows SDK.  Each program is
    run in turn."""
    target, machine, link_machine, exit_process, bin_dir, lib_dir = MSVC[bits]
    shim = os.path.join(work, "shim")
    os.makedirs(shim)
    with open(os.path.join(shim, "stdio.h"), "w") as f:
        f.write("int __cdecl printf(const char *, ...);\n")
    with open(os.path.join(work, "start.c"), "w") as f:
        f.write("int main(void);\n"
                "__declspec(dllimport) void __stdcall ExitProcess(unsigned);\n"
                "int _fltused;\n"
                "void __cdecl start(void) { ExitProcess((unsigned)main()); }\n")
    for lib, names in (("kernel32", exit_process), ("msvcrt", "printf")):
        with open(os.path.join(work, lib + ".def"), "w") as f:
            f.write(f"LIBRARY {lib}.dll\nEXPORTS\n  {names}\n")
        rc, out, err = run([args.dlltool, "-m", machine, "-k", "-d", lib + ".def", "-l", lib + ".lib"],
                           work)
        if rc:
            return rc, out, err
    if bits == 64 and args.clang_cl:
        cc = [args.clang_cl, f"--target={target}", "/nologo", "/W4", "/WX", "/X",
              "/clang:-fno-builtin", "/I", shim, "/I", os.path.join(sdk, "include"), "/c"]
        out_obj = lambda obj: ["/Fo" + obj]
    else:
        cc = [args.clang, f"--target={target}", "-fno-builtin", "-Wall", "-Wextra",
              "-Werror", "-isystem", shim, "-I", os.path.join(sdk, "include"), "-c"]
        out_obj = lambda obj: ["-o", obj]
    if trap:
        rc, out, err = run(cc + ["trap.c"] + out_obj("trap.obj"), work)
        errors = [line[line.index("error:"):] for line in err.splitlines() if "error:" in line]
        return (0 if rc else 1), "".join(e + "\n" for e in errors), err
    for src in sources + ("start.c",):
        rc, out, err = run(cc + [src] + out_obj(src[:-2] + ".obj"), work)
        if rc:
            return rc, out, err
    for src in sources:
        rc, out, err = run([args.lld_link, "/nologo", f"/machine:{link_machine}", "/entry:start",
                            "/subsystem:console", "/nodefaultlib", f"/out:{src[:-2]}.exe",
                            src[:-2] + ".obj", "start.obj",
                            os.path.join(sdk, lib_dir, "FANTOMIO.lib"), "kernel32.lib",
                            "msvcrt.lib"], work)
        if rc:
            return rc, out, err
    shutil.copy(os.path.join(sdk, bin_dir, "FANTOMIO.dll"), work)
    outs, errs = "", ""
    for src in sources:
        rc, out, err = run(["wine", src[:-2] + ".exe"], work, env)
        outs, errs = outs + out, errs + err
        if rc:
            break
    return rc, outs, errs


# Run by recipe_python_64bit in the module imported from the wheel: the DLL
# each Windows Python width loads, which the wheel must hold, built for that
# width (the PE machine: 0x14C i386, 0x8664 x86-64).
WHEEL_CHECK = r'''
import struct, sys, zipfile
import fantomio
wheel = zipfile.ZipFile(sys.argv[1])
for bits, machine in ((32, 0x14C), (64, 0x8664)):
    name = fantomio.library_file("Windows", bits)
    data = wheel.read("fantomio/" + name)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0" or struct.unpack_from("<H", data, pe + 4)[0] != machine:
        sys.exit(f"fantomio/{name} in the wheel is not a DLL for {bits}-bit Windows")
    print(name)
'''


def recipe_python_64bit(sdk, work, env, args):
    """The DLL that a Python of each width loads, asked of the module
    imported from the package's wheel as it stands, and found in it."""
    (wheel,) = glob.glob(os.path.join(sdk, "python", "*.whl"))
    return run([sys.executable, "-B", "-c", WHEEL_CHECK, wheel], work, dict(env, PYTHONPATH=wheel))


def recipe_host64(sdk, work, env, args):
    """The 64-bit host suite (--tests64, its groups --groups), every group
    in its own process, against the unpacked package's 64-bit DLL; what
    else the groups read comes from the caller's environment
    (tests/host/suite.cmake)."""
    env = dict(env, FANTOMIO_DLL="Z:" + os.path.join(sdk, "bin64", "FANTOMIO.dll"))
    fails, log = 0, ""
    for group in args.groups.split():
        rc, out, err = run(["wine", args.tests64, group], work, env)
        if rc:
            fails += 1
            log += f"group {group}: exit {rc}\n{out}{err}"
    return fails, "", log


# Run by recipe_ctypes: the Windows loaders over libfantomio.so.
CTYPES_SHIM = r'''
import ctypes, runpy, sys
sys.path.insert(0, sys.argv[3])
import exports_ref
so_path, md, _, program = sys.argv[1:5]
so = ctypes.CDLL(so_path)
ref = {n: (f, a, r) for n, f, a, r in exports_ref.rows(md)}
CTYPE = {"int": ctypes.c_int32, "double": ctypes.c_double, "single": ctypes.c_float,
         "text": ctypes.c_char_p, "double*": ctypes.POINTER(ctypes.c_double),
         "single*": ctypes.POINTER(ctypes.c_float)}

class Function:
    def __init__(self, name):
        self.name, self.argtypes, self.restype = name, None, ctypes.c_int
    def __call__(self, *args):
        family, types, result = ref[self.name]
        if self.argtypes is not None and list(self.argtypes) != [CTYPE[t] for t in types]:
            raise TypeError(f"{self.name}: argtypes {self.argtypes}, the export takes {types}")
        if self.restype is not CTYPE[result]:
            raise TypeError(f"{self.name}: restype {self.restype}, the export gives {result}")
        try:
            fn = getattr(so, self.name)
        except AttributeError:
            fn = getattr(so, "_c" + exports_ref.stem(self.name))
        fn.argtypes, fn.restype = self.argtypes, self.restype
        return fn(*args)

class Loader:
    def __init__(self, path):
        pass
    def __getattr__(self, name):
        if name.startswith("__") or ref.get(name, ("",))[0] != self.family:
            raise AttributeError(f"{name} is not a {self.family} export of FANTOMIO.dll")
        f = Function(name)
        setattr(self, name, f)
        return f

ctypes.WinDLL = type("WinDLL", (Loader,), {"family": "stdcall"})
ctypes.CDLL = type("CDLL", (Loader,), {"family": "cdecl"})
runpy.run_path(program, run_name="__main__")
'''


def recipe_ctypes(sdk, work, env, args):
    """ctypes_host.py with WinDLL and CDLL standing for the Windows loaders."""
    shim = os.path.join(work, "windows_ctypes.py")
    with open(shim, "w") as f:
        f.write(CTYPES_SHIM)
    kit = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kit")
    return run([sys.executable, "-B", shim, os.path.join(sdk, "lib", "libfantomio.so"),
                os.path.join(sdk, "docs", "exports.md"), kit, "ctypes_host.py"], work, env)


def recipe_cmake_version(sdk, work, env, args):
    """find_package asking for the next major version, from each consumer
    width the package serves: CMake's own refusal."""
    version = re.search(r"-(\d+\.[\d.]*)-", os.path.basename(sdk)).group(1)
    want = str(int(version.split(".")[0]) + 1)
    win32 = os.path.isdir(os.path.join(sdk, "bin"))
    toolchains = ["mingw-i686.cmake", "mingw-x86_64.cmake"] if win32 else [None]
    cases = [(f"version {want}" + (f" ({t})" if t else ""), want,
              ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(work, t)] if t else [],
              f'compatible with requested version "{want}"') for t in toolchains]
    fails = []
    for n, (what, request, options, phrase) in enumerate(cases):
        src = os.path.join(work, f"consumer{n}")
        os.makedirs(src)
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write(f"cmake_minimum_required(VERSION 3.20)\nproject(host C)\n"
                    f"find_package(FANTOMIO {request} CONFIG REQUIRED)\n")
        rc, out, err = run(["cmake", "-S", src, "-B", os.path.join(src, "build"),
                            "-DCMAKE_PREFIX_PATH=" + sdk] + options, work, env)
        text = " ".join((out + err).split())
        if rc == 0 or 'Could not find a configuration file for package "FANTOMIO"' not in text \
                or phrase not in text:
            fails.append(f"find_package with {what}: exit {rc}, wanted CMake's refusal with "
                         f"{phrase!r}:\n{err}")
    return len(fails), "", "\n".join(fails)


def recipe_register_trap(sdk, work, env, args):
    """The register family under MSVC, with the package's header and import
    libraries (tests/kit/msvc_trap.py)."""
    kit = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kit")
    lib = os.path.join(sdk, "lib")
    rc, out, err = run([sys.executable, "-B", os.path.join(kit, "msvc_trap.py"), args.clang, args.lld_link,
                        args.nm, os.path.join(sdk, "include"), os.path.join(lib, "FANTOMIO.lib"),
                        os.path.join(lib, "libFANTOMIO.dll.a"),
                        os.path.join(sdk, "docs", "exports.md")], work, env)
    return rc, "", out + err


RECIPES = {"msvc": recipe_msvc, "msvc-trap": lambda *a: recipe_msvc(*a, trap=True),
           "msvc64": lambda *a: recipe_msvc(*a, bits=64, sources=("host.c", "register_host.c")),
           "python-64bit": recipe_python_64bit, "ctypes": recipe_ctypes,
           "cmake-version": recipe_cmake_version, "register-trap": recipe_register_trap,
           "host64": recipe_host64}
# Recipes that are checks of their own, with no output on the pages.
CHECKS = {"cmake-version", "register-trap", "host64"}


def snapshot(folder):
    """{path: SHA-256 of the file's content, or "folder"} of everything
    under folder."""
    found = {}
    for d, dirs, fs in os.walk(folder):
        for f in dirs:
            found[os.path.relpath(os.path.join(d, f), folder)] = "folder"
        for f in fs:
            with open(os.path.join(d, f), "rb") as h:
                found[os.path.relpath(os.path.join(d, f), folder)] = hashlib.sha256(h.read()).hexdigest()
    return found


def changes(before, after):
    """What differs between two snapshots: "added P", "removed P", "changed P"."""
    return sorted([f"added {p}" for p in after.keys() - before.keys()] +
                  [f"removed {p}" for p in before.keys() - after.keys()] +
                  [f"changed {p}" for p in before.keys() & after.keys() if before[p] != after[p]])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("archive")
    p.add_argument("id")
    p.add_argument("--fpc")
    p.add_argument("--fpc64")
    p.add_argument("--tests64")
    p.add_argument("--groups", default="")
    p.add_argument("--clang")
    p.add_argument("--clang-cl")
    p.add_argument("--lld-link")
    p.add_argument("--dlltool")
    p.add_argument("--nm")
    args = p.parse_args()
    root = tempfile.mkdtemp(prefix="fantomio-package-")
    os.makedirs(os.path.join(root, "pkg"))
    sdk = unpack(os.path.abspath(args.archive), os.path.join(root, "pkg"))
    files, runs = read_pages(sdk)
    work = os.path.join(root, "work")
    os.makedirs(work)
    for name, code in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(code)
    env = environment(sdk, args)
    blocks = runs.get(args.id, [])
    shells = [code for lang, code in blocks if lang == "sh"]
    wants = [code for lang, code in blocks if lang == "output"]
    tally = Tally(f"{args.id} ({os.path.basename(args.archive)})")
    before = snapshot(sdk)
    if len(shells) == 1:
        rc, out, err = run_shell(shells[0], work, env)
    elif not shells and args.id in RECIPES:
        rc, out, err = RECIPES[args.id](sdk, work, env, args)
    else:
        tally.fail(f"{args.id}: {len(shells)} shell blocks and no recipe")
        return tally.done()
    tally.check(rc == 0, f"{args.id}: exit {rc}\nstderr:\n{err}")
    for w in wants:
        tally.check(out == w, f"{args.id}: printed:\n{out}wanted:\n{w}stderr:\n{err}")
    if args.id not in CHECKS:
        tally.check(bool(wants), f"{args.id}: no output to compare")
    tally.check([f"{args.id}: the walkthrough {c} in the package" for c in changes(before, snapshot(sdk))])
    code = tally.done()
    if not code:
        shutil.rmtree(root, ignore_errors=True)
    return code


sys.exit(main())
