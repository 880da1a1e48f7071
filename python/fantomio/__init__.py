"""FANTOMIO from Python: the driver of the "Appareil fictif" through ctypes.

The library is FANTOMIO.dll on Windows, the 32-bit DLL for a 32-bit
Python or the 64-bit one (bin64/FANTOMIO.dll) for a 64-bit Python, or
libfantomio.so on Linux.  Every operation that the
platform's library exports is a function of this module, named as the
device names it (the export's name without its family: ``ea`` for stdea and
_cea, ``pead`` for pstdead):

    >>> import fantomio
    >>> fantomio.titre()
    'Appareil fictif'
    >>> fantomio.ea(2), fantomio.ead(3)
    (222, 333.33)
    >>> fantomio.sad(0, 12.5), fantomio.rsad(0)
    (12.5, 12.5)
    >>> fantomio.eadstr("3")
    ' 3.33330000000000E+002'

Integers are 32-bit, values int or float, texts str (the library's 8-bit
texts read as UTF-8).  A channel the device does not have answers 777,
-777.0 or "".  The register family is left out (ctypes cannot call it); the
function of each operation calls its cdecl export, or its stdcall one where
there is no cdecl form.

The library is looked for in FANTOMIO_LIBRARY (a path), then in this
module's folder (where a release package puts it), then on the loader's
own path.
Without one, importing works and the first call of an operation raises
FantomioError, saying why and what to do; ``load(path)`` loads another.
"""
# Imports under private names: dir() and an editor's completion show the
# module's own names only.
import ctypes as _ctypes
import inspect as _inspect
import operator as _operator
import os as _os
import platform as _platform
import struct as _struct
from typing import Optional as _Optional, Union as _Union

from ._exports import CTYPES as _CTYPES, EXPORTS as _EXPORTS, WHAT as _WHAT
from ._version import __version__

__all__ = ["FantomioError", "Library", "library", "library_file", "library_path", "load",
           "__version__"]


class FantomioError(OSError):
    """No FANTOMIO library can be loaded: none found, or none for this
    platform or this Python."""


# The library of each platform and process width, as a path inside this
# module's folder ("/" between folders).
_LIBRARY_FILES = {("Windows", 32): "FANTOMIO.dll", ("Windows", 64): "bin64/FANTOMIO.dll",
                  ("Linux", 32): "libfantomio.so", ("Linux", 64): "libfantomio.so"}


def library_file(system=None, bits=None):
    """The FANTOMIO library for a platform, as its path inside this module's
    folder: "FANTOMIO.dll" for a 32-bit Windows Python, "bin64/FANTOMIO.dll"
    (the 64-bit DLL) for a 64-bit one, "libfantomio.so" on Linux.

    system is a name as platform.system() gives it ("Windows", "Linux"),
    bits the width of the Python process (32 or 64); both default to those
    of the running Python.  Raises FantomioError where no FANTOMIO library
    can be loaded: on another system, or a process of another width.
    """
    system = _platform.system() if system is None else system
    bits = _struct.calcsize("P") * 8 if bits is None else bits
    if system not in ("Windows", "Linux"):
        raise FantomioError(
            f"FANTOMIO has no library for {system}: FANTOMIO.dll is for 32-bit and 64-bit "
            "Windows, libfantomio.so for Linux.")
    if (system, bits) not in _LIBRARY_FILES:
        raise FantomioError(f"FANTOMIO has no library for a {bits}-bit process on {system}.")
    return _LIBRARY_FILES[system, bits]


def library_path(system=None, bits=None):
    """Where the library is loaded from: FANTOMIO_LIBRARY if it is set, else
    library_file() in this module's folder if it is there, else the file's
    bare name (for the loader's own search path)."""
    name = library_file(system, bits)
    given = _os.environ.get("FANTOMIO_LIBRARY")
    if given:
        if not _os.path.isfile(given):
            raise FantomioError(f"FANTOMIO_LIBRARY is {given!r}, which is not a file: "
                                f"set it to the path of {name}.")
        return given
    inside = _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), *name.split("/"))
    return inside if _os.path.isfile(inside) else name.split("/")[-1]


# Argument and result types of the export table: ctypes type (named by the
# table, "c_double" or "POINTER(c_double)"), Python type.
_INT_RANGE = range(-2**31, 2**31)
_CTYPE = {t: _ctypes.POINTER(getattr(_ctypes, c[8:-1])) if c.startswith("POINTER(")
          else getattr(_ctypes, c) for t, c in _CTYPES.items()}
_PYTYPE = {"int": int, "double": float, "single": float, "text": str,
           "double*": float, "single*": float}
_TEXT_ARG = _Optional[_Union[str, bytes]]
# The family an operation is called in, first choice first.
_FAMILIES = ("cdecl", "stdcall")


def _int(value):
    value = _operator.index(value)
    if value not in _INT_RANGE:
        raise OverflowError(f"{value} is not a 32-bit integer")
    return value


def _text(value):
    if value is None or isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("utf-8")
    raise TypeError(f"a text is str, bytes or None, not {type(value).__name__}")


_ARG = {"int": _int, "double": float, "single": float, "text": _text}
_RESULT = {"int": int, "double": float, "single": float,
           "text": lambda p: p.decode("utf-8"),
           "double*": lambda p: p.contents.value, "single*": lambda p: p.contents.value}


def _operation(op, export, family, handle, types, names, result, what):
    """The function of one operation, calling export through handle."""
    fn = getattr(handle, export)
    fn.argtypes = [_CTYPE[t] for t in types]
    fn.restype = _CTYPE[result]
    convert = [_ARG[t] for t in types]
    give = _RESULT[result]

    def call(*args):
        if len(args) != len(types):
            raise TypeError(f"{op}() takes {len(types)} arguments ({', '.join(names)}), "
                            f"{len(args)} given")
        return give(fn(*(c(a) for c, a in zip(convert, args))))

    params = [_inspect.Parameter(n, _inspect.Parameter.POSITIONAL_ONLY,
                                annotation=_TEXT_ARG if t == "text" else _PYTYPE[t])
              for n, t in zip(names, types)]
    call.__name__ = call.__qualname__ = op
    call.__signature__ = _inspect.Signature(params, return_annotation=_PYTYPE[result])
    call.__annotations__ = {**{p.name: p.annotation for p in params}, "return": _PYTYPE[result]}
    call.__doc__ = f"{what[0].upper()}{what[1:]}.\n\nCalls {export} ({family})."
    return call


def _loaders(system):
    """The ctypes loader of each family: on Windows WinDLL for stdcall and
    CDLL for cdecl; elsewhere the one C convention."""
    if system == "Windows":
        return {"stdcall": _ctypes.WinDLL, "cdecl": _ctypes.CDLL}
    return {"stdcall": _ctypes.CDLL, "cdecl": _ctypes.CDLL}


class Library:
    """A loaded FANTOMIO library, each operation it exports an attribute.

    path defaults to library_path(); system and bits to those of the running
    Python.
    """

    def __init__(self, path=None, system=None, bits=None):
        system = _platform.system() if system is None else system
        self.path = library_path(system, bits) if path is None else path
        try:
            handles = {f: loader(self.path) for f, loader in _loaders(system).items()}
        except OSError as e:
            raise FantomioError(
                f"cannot load {self.path} ({e}). Install the module from a FANTOMIO release "
                "package, which carries the library beside it, or set FANTOMIO_LIBRARY to "
                "the library's path.") from e
        self.operations = {}
        for op in _WHAT:
            rows = {row[1]: row for row in _EXPORTS if row[2] == op}
            for family in _FAMILIES:
                row = rows.get(family)
                if row and hasattr(handles[family], row[0]):
                    self.operations[op] = _operation(op, row[0], family, handles[family],
                                                     *row[3:], _WHAT[op])
                    break
        self.__dict__.update(self.operations)

    def __repr__(self):
        return f"<fantomio.Library {self.path!r}, {len(self.operations)} operations>"


def load(path=None):
    """Loads the library at path (default: library_path()) and makes its
    operations the module's functions; returns the Library."""
    global _library, _error
    lib = Library(path)
    for op in list(globals()):
        if op in _WHAT:
            del globals()[op]
    globals().update(lib.operations)
    _library, _error = lib, None
    return lib


def library():
    """The Library whose operations are the module's functions."""
    if _error is not None:
        raise _error
    return _library


def __getattr__(name):
    if name in _WHAT:
        if _error is not None:
            raise _error
        raise AttributeError(f"{_library.path} does not export {name} in a family that "
                             "ctypes can call")
    raise AttributeError(f"module 'fantomio' has no attribute {name!r}")


_library, _error = None, None
try:
    load()
except FantomioError as e:
    _error = e
