"""The lab build of FANTOMIO from Python: load it, steer it, read its logs.

The lab build (docs/lab.md) answers every call as the library does, and
records each call in a log, runs the device on a clock the test sets, and
on Windows publishes its state to other processes.  This module loads it
and calls its control functions, reads a log as typed records and
compares two logs as ``fantomio-probe log --diff`` does:

    >>> from fantomio import lab
    >>> device = lab.load()
    >>> device.log("run.jsonl"); device.clock("frozen:2026-12-25T10:00:00")
    >>> device.ea(1)
    36000
    >>> device.log(None)
    >>> [c.export for c in lab.read_log("run.jsonl").runs[0].calls]
    ['_cea']

The lab library is looked for in FANTOMIO_LAB_LIBRARY (a path), else in
the folder lab/ beside the library the module loads (fantomio.library_path():
lib/lab/ in a release package, build/native/lab/ in a build).  Its settings
are read once, when it is loaded; settings it refused raise FantomioError
with the reason.  ``attach(pid)`` reads the outside view of a running lab
DLL (Windows only).

The pytest plugin fantomio.pytest_plugin gives each test a fresh device:
the fixture ``fantomio_lab``.
"""
import ctypes as _ctypes
import json as _json
import os as _os
import platform as _platform
import struct as _struct
from dataclasses import dataclass, field
from typing import List, Optional

from . import FantomioError, Library, library_path

__all__ = ["Lab", "load", "lab_library_path", "Value", "Warning", "Call", "Control", "Cap",
           "Run", "Log", "read_log", "Difference", "RunComparison", "Comparison", "compare",
           "attach", "View"]

_CONTROL = ("fantomio_lab_status", "fantomio_lab_reset", "fantomio_lab_clock", "fantomio_lab_log")


def lab_library_path():
    """FANTOMIO_LAB_LIBRARY if it is set, else lab/ beside the library that
    fantomio.library_path() names."""
    given = _os.environ.get("FANTOMIO_LAB_LIBRARY")
    if given:
        if not _os.path.isfile(given):
            raise FantomioError(f"FANTOMIO_LAB_LIBRARY is {given!r}, which is not a file: set it "
                                "to the path of the lab build.")
        return given
    production = library_path()
    return _os.path.join(_os.path.dirname(_os.path.abspath(production)), "lab",
                         _os.path.basename(production))


class Lab(Library):
    """The lab build loaded: every operation an attribute, as in Library,
    and the control functions as methods.  Raises FantomioError when the
    library cannot be loaded, is not the lab build, or refused its
    settings."""

    def __init__(self, path=None):
        super().__init__(lab_library_path() if path is None else path)
        handle = _ctypes.CDLL(self.path)   # the control functions are cdecl everywhere
        self._control = {}
        for name in _CONTROL:
            try:
                fn = getattr(handle, name)
            except AttributeError:
                raise FantomioError(f"{self.path} is not the lab build: it has no {name}") from None
            fn.restype = _ctypes.c_char_p
            fn.argtypes = [_ctypes.c_char_p] if name in ("fantomio_lab_clock", "fantomio_lab_log") else []
            self._control[name] = fn
        refused = self.status()["refused"]
        if refused is not None:
            raise FantomioError(f"{self.path}: the lab's settings were refused: {refused}")

    def status(self):
        """The settings in force, the clock, the log, as a dict
        (fantomio_lab_status)."""
        return _json.loads(self._control["fantomio_lab_status"]().decode("latin-1"))

    def _command(self, name, *args):
        answer = self._control[name](*args).decode("latin-1")
        if answer:
            raise FantomioError(f"{name}: {answer}")

    def reset(self):
        """The outputs and relays as after load."""
        self._command("fantomio_lab_reset")

    def clock(self, command):
        """A clock command: a setting ("frozen:2026-12-25T10:00:00",
        "step:2026-12-25T10:00:00,1ms", ...) or freeze, run, "set T",
        "step D"."""
        self._command("fantomio_lab_clock", command.encode("latin-1"))

    def log(self, file):
        """Ends the current log and goes on in file (None: no log)."""
        self._command("fantomio_lab_log", None if file is None else _os.fsencode(file))

    def __repr__(self):
        return f"<fantomio.lab.Lab {self.path!r}>"


def load(path=None):
    """The lab build at path (default: lab_library_path())."""
    return Lab(path)


# ---- Logs ------------------------------------------------------------------------------

def _bytes(text):
    """A log's text: each character one byte."""
    return None if text is None else text.encode("latin-1")


def _real(v, single):
    """A double or single from its bits, exactly; None without bits."""
    bits = v.get("bits")
    if bits is None:
        return None
    if single:
        return _struct.unpack("<f", _struct.pack("<I", int(bits, 16)))[0]
    return _struct.unpack("<d", _struct.pack("<Q", int(bits, 16)))[0]


@dataclass
class Value:
    """An argument or a result as the log gives it.  value: int, float
    (read from the bits, exactly), bytes for a text, the float pointed at
    for a pointer; None for a null pointer."""
    kind: str
    value: object
    name: Optional[str] = None
    bits: Optional[str] = None
    length: Optional[int] = None
    ended: bool = True
    address: Optional[str] = None

    @classmethod
    def of(cls, v):
        kind = v["kind"]
        if kind in ("double", "single", "double*", "single*"):
            value = _real(v, kind.startswith("single"))
        elif kind == "text":
            value = _bytes(v.get("value"))
        else:
            value = v.get("value")
        return cls(kind, value, v.get("name"), v.get("bits"), v.get("length"),
                   v.get("ended", True), v.get("address"))

    def key(self):
        """What of it a comparison looks at: not its address."""
        return (self.kind, self.value if self.bits is None else None, self.bits, self.length,
                self.ended)


@dataclass
class Warning:
    kind: str
    text: str


@dataclass
class Call:
    line: int
    process: int
    thread: int
    seq: int
    us: int
    export: str
    family: str
    operation: str
    args: List[Value]
    result: Value
    popped: Optional[int] = None
    state: Optional[dict] = None
    sentinel: bool = False
    warnings: List[Warning] = field(default_factory=list)

    def key(self, times=False, threads=False):
        return ("call", self.export, tuple(a.key() for a in self.args), self.result.key(),
                self.popped, self.sentinel, tuple(w.kind for w in self.warnings),
                self.us if times else None, self.thread if threads else None)


@dataclass
class Control:
    line: int
    process: int
    thread: int
    us: int
    command: str
    by: str
    answer: str
    text: Optional[str] = None
    clock: Optional[str] = None

    def key(self, times=False, threads=False):
        return ("control", self.command, self.by, self.text, self.clock, self.answer,
                self.us if times else None, self.thread if threads else None)


@dataclass
class Cap:
    line: int
    process: int
    thread: int
    us: int
    seq: int
    max: int
    text: str

    def key(self, times=False, threads=False):
        return ("cap", self.max, self.us if times else None, self.thread if threads else None)


@dataclass
class Run:
    """One run: its header, its calls and control commands in order, and
    its summary (None when it was cut short)."""
    line: int
    header: dict
    events: list = field(default_factory=list)
    summary: Optional[dict] = None

    @property
    def process(self):
        return self.header["process"]

    @property
    def cut(self):
        return self.summary is None

    @property
    def calls(self):
        return [e for e in self.events if isinstance(e, Call)]


@dataclass
class Log:
    """A log read: its runs in the order of their headers; bad_line is the
    line the reading stopped at (0 when read whole), problem why."""
    path: str
    runs: List[Run]
    bad_line: int = 0
    problem: str = ""

    def notes(self):
        """What was not read whole, one sentence each."""
        notes = []
        if self.bad_line:
            notes.append(f"{self.path} line {self.bad_line}: {self.problem}; read up to line "
                         f"{self.bad_line - 1}")
        notes += [f"{self.path}: run {n} (process {r.process}, line {r.line}) has no summary: "
                  "cut short" for n, r in enumerate(self.runs, 1) if r.cut]
        return notes


def _event(n, j):
    t = j["type"]
    if t == "call":
        return Call(n, j["process"], j["thread"], j["seq"], j["us"], j["export"], j.get("family"),
                    j.get("operation"), [Value.of(a) for a in j["args"]], Value.of(j["result"]),
                    j.get("popped"), j.get("state"), j.get("sentinel", False),
                    [Warning(w["kind"], w.get("text", "")) for w in j.get("warning", [])])
    if t == "control":
        return Control(n, j["process"], j.get("thread"), j.get("us"), j["command"], j.get("by"),
                       j["answer"], j.get("text"), j.get("clock"))
    return Cap(n, j["process"], j.get("thread"), j.get("us"), j.get("seq"), j.get("max"),
               j.get("text", ""))


def read_log(path):
    """Reads a lab log.  A line that is not one of a lab log's ends the
    reading there (bad_line, problem); raises FantomioError when the file
    cannot be opened or does not begin with a lab log's header."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise FantomioError(f"cannot open {path}: {e.strerror}") from e
    log = Log(str(path), [])
    open_runs = {}
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for n, raw in enumerate(lines, 1):
        raw = raw.lstrip(b"\0").rstrip(b"\r")   # zeros: the space a killed writer had taken
        if not raw:
            continue
        problem, j = "", None
        try:
            j = _json.loads(raw.decode("utf-8"))
            if not isinstance(j, dict) or j.get("type") not in ("header", "call", "control", "cap",
                                                                "summary"):
                problem = "not a line of a lab log"
            elif not isinstance(j.get("process"), int):
                problem = 'no "process"'
            elif not log.runs and (j["type"] != "header" or j.get("build") != "lab"):
                problem = "not a header"
        except (ValueError, UnicodeDecodeError):
            problem = "not JSON" if n < len(lines) or data.endswith(b"\n") else \
                "cut short: the last line has no end"
        if problem and not log.runs:
            raise FantomioError(f"{path} is not a lab log: its first line is {problem}")
        if not problem:
            process = j["process"]
            if j["type"] == "header":
                open_runs[process] = Run(n, j)
                log.runs.append(open_runs[process])
                continue
            run = open_runs.get(process)
            if run is None:
                problem = f"a line of process {process}, which has no run open there"
            else:
                try:
                    if j["type"] == "summary":
                        run.summary = j
                        del open_runs[process]
                    else:
                        run.events.append(_event(n, j))
                    continue
                except (KeyError, TypeError, ValueError) as e:
                    problem = f"a {j['type']} line without what it must hold ({e})"
        log.bad_line, log.problem = n, problem
        break
    if not log.runs:
        raise FantomioError(f"{path} is not a lab log: it has no line")
    return log


# ---- Comparing two logs ------------------------------------------------------------------

@dataclass
class Difference:
    """Where the runs part: A's events a_events stand where B's b_events
    do, from index a_at of A's events and b_at of B's."""
    a_at: int
    b_at: int
    a_events: list
    b_events: list


@dataclass
class RunComparison:
    index: int            # from 1
    a: Optional[Run]
    b: Optional[Run]
    differences: List[Difference]

    @property
    def same(self):
        if self.a is None or self.b is None:
            return False
        return not self.differences and self.a.cut == self.b.cut


@dataclass
class Comparison:
    runs: List[RunComparison]

    @property
    def same(self):
        return all(r.same for r in self.runs)

    @property
    def status(self):
        """fantomio-probe log --diff's exit status: 0 the same, 1 not."""
        return 0 if self.same else 1


_LOOK = 16   # as far ahead as the runs may meet again


def _edits(ka, kb, cut):
    """The (i, an, j, bn) edits from the keys ka to kb (probe/logdiff.cpp)."""
    edits = []

    def add(i, an, j, bn):
        if edits and edits[-1][0] + edits[-1][1] == i and edits[-1][2] + edits[-1][3] == j:
            e = edits[-1]
            edits[-1] = (e[0], e[1] + an, e[2], e[3] + bn)
        else:
            edits.append((i, an, j, bn))

    def meet(x, y):
        if x == len(ka) or y == len(kb):
            return x == len(ka) and y == len(kb)
        return ka[x] == kb[y]

    i = j = 0
    while i < len(ka) and j < len(kb):
        if ka[i] == kb[j]:
            i, j = i + 1, j + 1
            continue
        di = dj = 1
        for s in range(1, 2 * _LOOK + 1):
            found = next(((x, s - x) for x in range(s + 1)
                          if x <= _LOOK and s - x <= _LOOK and i + x <= len(ka) and
                          j + s - x <= len(kb) and meet(i + x, j + s - x)), None)
            if found:
                di, dj = found
                break
        add(i, di, j, dj)
        i, j = i + di, j + dj
    if not cut and (i < len(ka) or j < len(kb)):
        add(i, len(ka) - i, j, len(kb) - j)
    return edits


def compare(a, b, times=False, threads=False):
    """Compares two logs (Log objects or paths) run by run, in the order of
    their headers, call by call: export, arguments, result, warnings and
    sentinels, and the control commands; times and thread ids when asked.
    A run cut short is compared as far as it goes."""
    a = read_log(a) if not isinstance(a, Log) else a
    b = read_log(b) if not isinstance(b, Log) else b
    runs = []
    for n in range(max(len(a.runs), len(b.runs))):
        ra = a.runs[n] if n < len(a.runs) else None
        rb = b.runs[n] if n < len(b.runs) else None
        diffs = []
        if ra and rb:
            ka = [e.key(times, threads) for e in ra.events]
            kb = [e.key(times, threads) for e in rb.events]
            diffs = [Difference(i, j, ra.events[i:i + an], rb.events[j:j + bn])
                     for i, an, j, bn in _edits(ka, kb, ra.cut or rb.cut)]
        runs.append(RunComparison(n + 1, ra, rb, diffs))
    return Comparison(runs)


# ---- The outside view (Windows) -------------------------------------------------------------

class View:
    """The outside view of a running lab DLL (FANTOMIO_VIEW=on), mapped from
    its block (lab/view.h): snapshot() its state, clock() and reset() its
    commands.  Windows only."""

    _MAGIC, _VERSION = b"FANTOLAB", 2
    _SIZE, _STATE, _SEQ, _COMMAND = 16800, 4192, 4184, 16400
    _NAMES, _SLOTS, _NAME_BYTES, _RING = 344, 160, 24, 64

    def __init__(self, pid):
        if _platform.system() != "Windows":
            raise FantomioError("the outside view is for the win32 lab DLL, on Windows only")
        k32 = _ctypes.WinDLL("kernel32", use_last_error=True)
        k32.OpenFileMappingW.restype = _ctypes.c_void_p
        k32.MapViewOfFile.restype = _ctypes.c_void_p
        k32.MapViewOfFile.argtypes = [_ctypes.c_void_p, _ctypes.c_uint32, _ctypes.c_uint32,
                                      _ctypes.c_uint32, _ctypes.c_size_t]
        mapping = k32.OpenFileMappingW(0x0006, False, f"Local\\FANTOMIO-lab-{pid}")
        if not mapping:
            raise FantomioError(f"process {pid} has no outside view: it is not running, has not "
                                "loaded the lab DLL, or its FANTOMIO_VIEW is not on")
        self._base = k32.MapViewOfFile(mapping, 0x0006, 0, 0, self._SIZE)
        k32.CloseHandle(_ctypes.c_void_p(mapping))
        self._k32, self.pid = k32, pid
        if not self._base or _ctypes.string_at(self._base, 8) != self._MAGIC or \
                _struct.unpack_from("<II", _ctypes.string_at(self._base + 8, 8)) != \
                (self._VERSION, self._SIZE):
            raise FantomioError(f"process {pid}'s view is not of this layout")
        head = _ctypes.string_at(self._base, self._STATE)
        count = _struct.unpack_from("<I", head, 20)[0]
        self.names = [head[self._NAMES + k * self._NAME_BYTES:][:self._NAME_BYTES].split(b"\0")[0]
                      .decode("latin-1") for k in range(count)]
        self.dll = head[48:48 + 264].split(b"\0")[0].decode("latin-1")

    def snapshot(self, tries=1000):
        """The state (parse_state), copied as lab/view.h says (snapshot())."""
        data = read_state(self._base, tries)
        if data is None:
            raise FantomioError(f"process {self.pid} kept its view busy: no consistent state")
        return parse_state(data, self.names)

    def _send(self, op, text=""):
        cas = getattr(self._k32, "InterlockedCompareExchange", None)
        if cas is None:
            raise FantomioError("the view's commands need a 32-bit Python here; "
                                "fantomio-probe attach PID clock ... sends them too")
        cas.argtypes = [_ctypes.c_void_p, _ctypes.c_long, _ctypes.c_long]
        owner = self._base + self._COMMAND
        me = _os.getpid()
        import time
        deadline = time.monotonic() + 10
        while cas(owner, me, 0) != 0:
            if time.monotonic() > deadline:
                raise FantomioError(f"process {self.pid}'s command slot stayed taken")
            time.sleep(0.001)
        try:
            done = _ctypes.c_uint32.from_address(owner + 8)
            request = _ctypes.c_uint32.from_address(owner + 4)
            _ctypes.c_uint32.from_address(owner + 12).value = op
            _ctypes.memmove(owner + 16, text.encode("latin-1") + b"\0", len(text) + 1)
            want = (done.value + 1) & 0xFFFFFFFF
            request.value = want
            while done.value != want:
                if time.monotonic() > deadline:
                    raise FantomioError(f"process {self.pid} made no call within 10 s")
                time.sleep(0.001)
            answer = _ctypes.string_at(owner + 144).decode("latin-1")
        finally:
            if done.value == request.value:
                _ctypes.c_uint32.from_address(owner).value = 0
        if answer:
            raise FantomioError(answer)

    def clock(self, command):
        """freeze, run, "set T", "step D", or a setting: at the host's next call."""
        self._send(1, command)

    def reset(self):
        """The outputs and relays as after load, at the host's next call."""
        self._send(2)


def attach(pid):
    """The outside view of process pid (Windows only)."""
    return View(pid)


def _read64(address):
    """A 64-bit field the DLL writes without a lock: high, low, high again."""
    w = (_ctypes.c_uint32 * 2).from_address(address)
    while True:
        high, low = w[1], w[0]
        if w[1] == high:
            return high << 32 | low


def _call_seq(address):
    w = (_ctypes.c_uint32 * 2).from_address(address)
    high = w[1]
    return high << 32 | w[0]


def read_state(base, tries=1000):
    """The bytes of the State of the view mapped at address base, read as
    lab/view.h's snapshot() reads them: the device under its sequence lock,
    each output and counter whole, calls_total their sum, each call of the ring kept only when whole (else
    its seq is 0); None when the device changed on every try."""
    seq = _ctypes.c_uint32.from_address(base + View._SEQ)
    state = base + View._STATE
    for _ in range(tries):
        s0 = seq.value
        if s0 & 1:
            continue
        device = bytearray(_ctypes.string_at(state + 8, 128))
        words = (_ctypes.c_uint32 * 2).from_address(state + 8)
        _struct.pack_into("<IIQ", device, 0, words[0], words[1], _read64(state + 16))
        _struct.pack_into("<QQ", device, 48, _read64(state + 56), _read64(state + 64))
        if seq.value == s0:
            break
    else:
        return None
    data = bytearray(View._COMMAND - View._STATE)
    data[8:136] = device
    ring_at = 176 + 8 * View._SLOTS
    for at in range(136, ring_at, 8):
        _struct.pack_into("<Q", data, at, _read64(state + at))
    _struct.pack_into("<Q", data, 0, sum(_struct.unpack_from(f"<{View._SLOTS}Q", data, 136)))
    ring_next = _struct.unpack_from("<Q", data, ring_at - 8)[0]
    for q in range(ring_next - 1, max(0, ring_next - 1 - View._RING), -1):
        at = ring_at + 168 * ((q - 1) % View._RING)
        if _call_seq(state + at) != q:
            continue
        call = _ctypes.string_at(state + at, 168)
        if _call_seq(state + at) == q:
            data[at:at + 168] = call
    return bytes(data)


def parse_state(data, names):
    """The view's State (lab/view.h) from its bytes: a dict of the outputs,
    the clock, the calls per export, the warnings and the last calls."""
    total, memosa = _struct.unpack_from("<QI", data, 0)
    relays = list(data[12:16])
    memosad = _struct.unpack_from("<d", data, 16)[0]
    kind, _, at, ms, counter, readings, reached = _struct.unpack_from("<IIqqqQq", data, 24)
    setting = data[72:136].split(b"\0")[0].decode("latin-1")
    calls = _struct.unpack_from(f"<{View._SLOTS}Q", data, 136)
    warnings = _struct.unpack_from("<4Q", data, 136 + 8 * View._SLOTS)
    ring_next = _struct.unpack_from("<Q", data, 168 + 8 * View._SLOTS)[0]
    ring_at = 176 + 8 * View._SLOTS
    last = []
    for q in range(max(1, ring_next - View._RING), ring_next):
        at_call = ring_at + 168 * ((q - 1) % View._RING)
        seq, us, thread, row, nargs, warn = _struct.unpack_from("<QQIHBB", data, at_call)
        if seq != q:
            continue
        values = [_view_value(data, at_call + 24 + 48 * k) for k in range(3)]
        last.append({"seq": seq, "us": us, "thread": thread,
                     "export": names[row] if row < len(names) else "?",
                     "args": values[:nargs], "result": values[2],
                     "warnings": [w for k, w in enumerate(_WARNINGS) if warn >> k & 1]})
    return {"calls_total": total, "memosa": memosa, "memosad": memosad, "relays": relays,
            "clock": {"setting": setting, "kind": kind, "readings": readings,
                      "reached": None if reached < 0 else reached},
            "calls": {n: c for n, c in zip(names, calls) if c},
            "warnings": dict(zip(_WARNINGS, warnings)), "last": last}


_WARNINGS = ("x87_held", "direction_flag", "text_unended", "threads_shared")
_KINDS = {"i": "int", "d": "double", "f": "single", "t": "text", "p": "double*", "P": "double*",
          "Q": "single*"}


def _view_value(data, at):
    code, flags, length, _, bits, pointed = _struct.unpack_from("<BBHIQQ", data, at)
    kind = _KINDS.get(chr(code), "?") if code else None
    null = bool(flags & 1)
    if kind == "int":
        value = _struct.unpack("<i", _struct.pack("<I", bits & 0xFFFFFFFF))[0]
    elif kind == "double":
        value = _struct.unpack("<d", _struct.pack("<Q", bits))[0]
    elif kind == "single":
        value = _struct.unpack("<f", _struct.pack("<I", bits & 0xFFFFFFFF))[0]
    elif kind == "text":
        value = None if null else data[at + 24:at + 48].split(b"\0")[0]
    elif kind:
        fmt = ("<f", "<I", 0xFFFFFFFF) if code == ord("Q") else ("<d", "<Q", (1 << 64) - 1)
        value = None if null else _struct.unpack(fmt[0], _struct.pack(fmt[1], pointed & fmt[2]))[0]
    else:
        value = None
    return {"kind": kind, "value": value, "length": length, "ended": not flags & 2,
            "cut": bool(flags & 4)}
