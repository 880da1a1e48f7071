"""The Python module fantomio against libfantomio.so (FANTOMIO_LIBRARY), and
its Windows side with stand-in loaders.  Run by pytest from the native build
with the module as the build puts it together (PYTHONPATH)."""
import ctypes
import inspect
import os
import struct
import subprocess
import sys

import pytest

import fantomio
from fantomio import FantomioError

LIB = os.environ["FANTOMIO_LIBRARY"]


def single(x):
    """x rounded to a single, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


@pytest.mark.parametrize("system, bits, want", [
    ("Windows", 32, "FANTOMIO.dll"),
    ("Linux", 64, "libfantomio.so"),
    ("Linux", 32, "libfantomio.so"),
    ("Windows", 64, "bin64/FANTOMIO.dll"),
    ("Windows", 16, "no library for a 16-bit process on Windows"),
    ("Darwin", 64, "no library for Darwin"),
])
def test_library_file_by_platform_and_bitness(system, bits, want):
    if want.endswith((".dll", ".so")):
        assert fantomio.library_file(system, bits) == want
    else:
        with pytest.raises(FantomioError, match=want):
            fantomio.library_file(system, bits)


def test_library_path(monkeypatch, tmp_path):
    monkeypatch.setenv("FANTOMIO_LIBRARY", str(tmp_path / "missing.so"))
    with pytest.raises(FantomioError, match="FANTOMIO_LIBRARY .*missing.so.*not a file"):
        fantomio.library_path("Linux", 64)
    monkeypatch.setenv("FANTOMIO_LIBRARY", LIB)
    assert fantomio.library_path("Linux", 64) == LIB
    monkeypatch.delenv("FANTOMIO_LIBRARY")
    # Nothing beside the module in the build folder: the loader's own search.
    assert fantomio.library_path("Windows", 32) == "FANTOMIO.dll"
    assert fantomio.library_path("Windows", 64) == "FANTOMIO.dll"


def test_library_path_in_the_module(monkeypatch, tmp_path):
    """Each Windows Python loads the DLL of its width from the module's
    folder, as the wheel lays them out."""
    monkeypatch.delenv("FANTOMIO_LIBRARY")
    monkeypatch.setattr(fantomio, "__file__", str(tmp_path / "__init__.py"))
    (tmp_path / "bin64").mkdir()
    for f in ("FANTOMIO.dll", "bin64/FANTOMIO.dll"):
        (tmp_path / f).write_bytes(b"")
    assert fantomio.library_path("Windows", 32) == str(tmp_path / "FANTOMIO.dll")
    assert fantomio.library_path("Windows", 64) == os.path.join(str(tmp_path), "bin64", "FANTOMIO.dll")


def exported(path):
    nm = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                        check=True)
    return {line.split()[-1] for line in nm.stdout.splitlines() if " T " in line}


def test_every_exported_operation_is_a_typed_documented_function():
    names = exported(LIB)
    rows = [r for r in fantomio._exports.EXPORTS if r[0] in names]
    ops = {r[2] for r in rows}
    assert set(fantomio.library().operations) == ops
    for name, family, op, types, args, result, in rows:
        fn = getattr(fantomio, op)
        assert fantomio._exports.WHAT[op][1:] in fn.__doc__, op
        sig = inspect.signature(fn)
        assert list(sig.parameters) == list(args), op
        assert sig.return_annotation is (int if result == "int" else str if result == "text" else float)


# (call, arguments, result); calls made in this order, so writes come before
# their read-backs.
CASES = [
    ("ea", (2,), 222), ("ea", (-1,), 777), ("ea", (4,), 777),
    ("ead", (3,), 333.33), ("ead", (4,), -777.0),
    ("nea", (1,), "secondes dans jour"), ("nead", (2,), "date (fraction de jour)"),
    ("nead", (-1,), ""),
    ("titre", (), "Appareil fictif"), ("titreparam", (123,), "Appareil fictif"),
    ("detailparamdouble", (-1.0,),
     "bibliothèque dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012"),
    ("sa", (0, -1), -1), ("rsa", (0,), 65535), ("sa", (0, 2**16 + 5), 2**16 + 5), ("rsa", (0,), 5),
    ("sa", (1, 5), 777), ("rsa", (0,), 5),
    ("sad", (0, 2.5), 2.5), ("rsad", (0,), 2.5), ("sad", (1, 2.5), -777.0),
    ("sb", (2, 1), 1), ("rsb", (2,), 1), ("sb", (2, 5), 5), ("rsb", (2,), 0),
    ("sbdouble", (0.0, 0.6), 1.0), ("rsbdouble", (0.0,), 1.0), ("sbdouble", (4.0, 1.0), 777.0),
    ("eadouble", (3.4,), 333.33), ("eadouble", (3.5,), -777.0), ("nsbdouble", (3.0,), "relais D"),
    ("eas", (9,), single(77.77)), ("sas", (0, 1.5), 1.5), ("rsad", (0,), 1.5),
    ("sad", (0, 0.1), 0.1), ("rsas", (0,), single(0.1)), ("peas", (3,), single(333.33)),
    ("eadstr", ("3",), " 3.33330000000000E+002"), ("eadstr", (b"9",), "-7.77000000000000E+002"),
    ("sadstr", ("0", "12.5"), " 1.25000000000000E+001"), ("rsad", (0,), 12.5),
    ("nsbstr", ("3.4",), "relais D"), ("sbstr", ("1", "oui"), " 0.00000000000000E+000"),
    ("ebstr", (None,), " 0.00000000000000E+000"), ("ebstr", (" 1",), " 1.00000000000000E+000"),
]


def test_calls():
    fails = []
    for op, args, want in CASES:
        got = getattr(fantomio, op)(*args)
        if type(got) is not type(want) or got != want:
            fails.append(f"{op}{args} gave {got!r}, want {want!r}")
    assert not fails


@pytest.mark.parametrize("op, args, error", [
    ("ea", (2**31,), OverflowError), ("ea", (-2**31 - 1,), OverflowError),
    ("ea", (2.0,), TypeError), ("eadstr", (3,), TypeError), ("ea", (), TypeError),
    ("sad", (0,), TypeError),
])
def test_bad_arguments(op, args, error):
    with pytest.raises(error):
        getattr(fantomio, op)(*args)


def test_windows_families(monkeypatch):
    """On Windows each operation is bound to its cdecl export through CDLL,
    or, where there is none, to its stdcall one through WinDLL; never to the
    register family."""
    seen = {}

    def loader(family):
        class Handle:
            def __init__(self, path):
                pass

            def __getattr__(self, name):
                if name.startswith("__"):
                    raise AttributeError(name)
                seen[name] = family
                return ctypes.CFUNCTYPE(None)()
        return Handle

    monkeypatch.setattr(ctypes, "WinDLL", loader("stdcall"), raising=False)
    monkeypatch.setattr(ctypes, "CDLL", loader("cdecl"))
    lib = fantomio.Library("FANTOMIO.dll", system="Windows", bits=32)
    calls = {op: fn.__doc__.split("Calls ")[1] for op, fn in lib.operations.items()}
    assert calls["ea"] == "_cea (cdecl)." and seen["_cea"] == "cdecl"
    assert calls["pead"] == "pstdead (stdcall)." and seen["pstdead"] == "stdcall"
    assert calls["titreparam"] == "titreparam (stdcall)." and seen["titreparam"] == "stdcall"
    assert calls["rsa"] == "_crsa (cdecl)."
    assert "psad" not in lib.operations                 # register family only
    assert not {r[0] for r in fantomio._exports.EXPORTS if r[1] == "register"} & set(seen)


def test_no_library(tmp_path):
    """Importing works; the first call says what is wrong and what to do."""
    env = {k: v for k, v in os.environ.items() if k not in ("FANTOMIO_LIBRARY", "LD_LIBRARY_PATH")}
    code = ("import fantomio\n"
            "try:\n    fantomio.ea(2)\n"
            "except fantomio.FantomioError as e:\n    print(e)\n")
    out = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path,
                         capture_output=True, text=True, check=True).stdout
    assert "cannot load libfantomio.so" in out and "set FANTOMIO_LIBRARY" in out
    with pytest.raises(FantomioError, match="cannot load /nonexistent/libfantomio.so"):
        fantomio.Library("/nonexistent/libfantomio.so")


def test_dir_shows_the_modules_own_names():
    """Its imports are private: dir() and completion show what __all__ names,
    the operations and the package's own modules once imported (lab,
    pytest_plugin)."""
    public = {n for n in dir(fantomio) if not n.startswith("_")}
    own = {n for n in public if getattr(getattr(fantomio, n), "__name__", "") == f"fantomio.{n}"}
    assert own <= {"lab", "pytest_plugin"}
    assert public - own == set(fantomio.__all__) - {"__version__"} | set(fantomio.library().operations)


def test_version():
    assert fantomio.__version__ == os.environ["FANTOMIO_VERSION"]
