"""fantomio.lab and its pytest fixture against the Linux lab library
(lab/libfantomio.so beside FANTOMIO_LIBRARY): loading it, refused
settings, the control functions, logs read as typed records, two logs
compared (same, different, cut short, several runs), and the layout of
the outside view."""
import ctypes
import datetime
import os
import shutil
import struct
import subprocess
import sys

import pytest

import fantomio
from fantomio import FantomioError, lab

LAB = os.path.join(os.path.dirname(os.environ["FANTOMIO_LIBRARY"]), "lab", "libfantomio.so")


def run_host(tmp_path, log, calls, env=None):
    """A process of its own that loads the lab build with FANTOMIO_LOG=log
    and a frozen clock, and makes calls (Python source over the Lab object
    d)."""
    code = f"from fantomio import lab\nd = lab.load({LAB!r})\n{calls}\n"
    full = {k: v for k, v in os.environ.items() if not k.startswith("FANTOMIO_") or
            k == "FANTOMIO_LIBRARY"}
    full.update({"FANTOMIO_LOG": str(log), "FANTOMIO_CLOCK": "frozen:2026-12-25T10:00:00"},
                **(env or {}))
    return subprocess.run([sys.executable, "-c", code], env=full, cwd=tmp_path,
                          capture_output=True, text=True)


def test_the_lab_library_is_found_beside_the_library(monkeypatch, tmp_path):
    monkeypatch.delenv("FANTOMIO_LAB_LIBRARY", raising=False)
    assert os.path.samefile(lab.lab_library_path(), LAB)
    monkeypatch.setenv("FANTOMIO_LAB_LIBRARY", str(tmp_path / "none.so"))
    with pytest.raises(FantomioError, match="FANTOMIO_LAB_LIBRARY .*none.so.*not a file"):
        lab.lab_library_path()
    with pytest.raises(FantomioError, match="is not the lab build: it has no fantomio_lab_status"):
        lab.load(os.environ["FANTOMIO_LIBRARY"])


def test_status_and_the_control_functions(fantomio_lab_library, tmp_path):
    d = fantomio_lab_library
    status = d.status()
    assert (status["build"], status["platform"], status["refused"]) == ("lab", "linux", None)
    assert status["version"] == os.environ["FANTOMIO_VERSION"]
    assert status["settings"]["FANTOMIO_VIEW"] == {"value": "off", "from": "default"}
    with pytest.raises(FantomioError, match="fantomio_lab_clock: .*neither a clock setting"):
        d.clock("yesterday")
    with pytest.raises(FantomioError, match="fantomio_lab_log: "):
        d.log(str(tmp_path / "no folder" / "x.jsonl"))
    d.clock("system")


# FANTOMIO_* variables, FANTOMIO.lab beside the library (None: none), what
# the reason says.
REFUSED = [
    ({"FANTOMIO_CLOCK": "frozen:2026-02-30T00:00:00"}, None,
     'FANTOMIO_CLOCK "frozen:2026-02-30T00:00:00" (environment): not an instant'),
    ({"FANTOMIO_VIEW": "on"}, None, "the outside view is for the win32 lab DLL only"),
    ({"FANTOMIO_LOG_MAX": "10"}, None, 'FANTOMIO_LOG_MAX "10" (environment): not a size'),
    ({"FANTOMIO_LOG_ONLY": "stdea,nosuch"}, None, '"nosuch" is neither an export nor'),
    ({"FANTOMIO_LOG": "missing/x.jsonl"}, None, "FANTOMIO_LOG"),
    ({}, "FANTOMIO_CLOCKS=system\n", 'unknown key "FANTOMIO_CLOCKS"'),
    ({}, "FANTOMIO_VIEW=off\nFANTOMIO_VIEW=off\n", "FANTOMIO_VIEW is given twice"),
    ({"FANTOMIO_CLOCK": "system"}, "FANTOMIO_CLOCK=frozen:x\n", "FANTOMIO.lab line 1"),
]


@pytest.mark.parametrize("env, file, want", REFUSED)
def test_refused_settings_raise_with_the_reason(tmp_path, env, file, want):
    folder = tmp_path / "lab"
    folder.mkdir()
    shutil.copy(LAB, folder)
    if file is not None:
        (folder / "FANTOMIO.lab").write_text(file)
    code = ("from fantomio import lab\ntry:\n    lab.load(%r)\nexcept lab.FantomioError as e:\n"
            "    print(e)\n" % str(folder / "libfantomio.so"))
    full = {k: v for k, v in os.environ.items() if not k.startswith("FANTOMIO_")}
    full.update(env, PYTHONPATH=os.environ["PYTHONPATH"])
    out = subprocess.run([sys.executable, "-c", code], env=full, cwd=tmp_path,
                         capture_output=True, text=True)
    assert "the lab's settings were refused: " in out.stdout and want in out.stdout, out
    assert want in out.stderr, "the library says so on standard error too"


def test_the_fixture_gives_a_device_on_a_frozen_clock(fantomio_lab):
    fantomio_lab.sad(0, 12.5)
    fantomio_lab.sb(1, 1)
    assert fantomio_lab.ea(1) == 36000 and fantomio_lab.ea(1) == 36000   # 10:00:00
    assert [c.export for c in fantomio_lab.calls()] == ["_csad", "_csb", "_cea", "_cea"]


def test_the_fixture_resets_the_device_for_each_test(fantomio_lab):
    assert (fantomio_lab.rsad(0), fantomio_lab.rsb(1)) == (0.0, 0)
    (run,) = fantomio_lab.log_read().runs
    assert run.header["by"] == "fantomio_lab_log"
    assert [(e.command, e.answer) for e in run.events[:2]] == [("reset", ""), ("clock", "")]


@pytest.mark.fantomio_clock("step:2026-02-28T23:59:59,1s")
def test_the_fixture_takes_a_clock_from_a_mark(fantomio_lab):
    # 2026 is no leap year: midnight after 28 February is 1 March.
    assert [fantomio_lab.ea(1) for _ in range(2)] == [86399, 0]
    day = (datetime.date(2026, 3, 1) - datetime.date(1899, 12, 30)).days
    assert fantomio_lab.ead(2) == pytest.approx(day + 1 / 86400, abs=1e-9)


def test_calls_read_as_typed_records(fantomio_lab):
    fantomio_lab.sad(0, 0.1)
    fantomio_lab.sas(0, 0.1)
    fantomio_lab.eadstr("3")
    fantomio_lab.eadstr(None)
    fantomio_lab.detail()
    fantomio_lab.ea(7)
    sad, sas, eadstr, null, detail, ea = fantomio_lab.calls()
    assert (sad.export, sad.family, sad.operation, sad.seq < sas.seq) == ("_csad", "cdecl", "sad", True)
    n, v = sad.args
    assert (n.name, n.kind, n.value) == ("N", "int", 0)
    assert (v.name, v.kind, v.value, v.bits) == ("VALEUR", "double", 0.1, "3FB999999999999A")
    assert sas.args[1].value == struct.unpack("<f", struct.pack("<f", 0.1))[0]
    assert (sas.args[1].bits, sas.result.kind) == ("3DCCCCCD", "single")
    assert (eadstr.args[0].value, eadstr.args[0].length) == (b"3", 1)
    assert eadstr.result.value == b" 3.33330000000000E+002"
    assert null.args[0].value is None
    assert detail.result.value == "bibliothèque dynamique (32 bits)pour appareil fictif, par " \
                                  "Orvalin, 16 mars 2012".encode("utf-8")
    assert (ea.result.value, ea.sentinel, ea.warnings) == (777, True, [])


def lines_of(path):
    return open(path, "rb").read().splitlines(keepends=True)


def test_compare_same_different_cut_short_and_bad_lines(tmp_path):
    def host(name, value):
        log = tmp_path / name
        out = run_host(tmp_path, log, f"d.sad(0, {value}); d.rsad(0); d.ea(2); d.eadstr('1')")
        assert out.returncode == 0, out.stderr
        return log

    a, again, b = host("a.jsonl", 1.5), host("again.jsonl", 1.5), host("b.jsonl", 2.5)
    same = lab.compare(a, again)
    assert (same.same, same.status) == (True, 0)
    differ = lab.compare(a, b)
    assert differ.status == 1
    (d,) = differ.runs[0].differences
    assert [e.export for e in d.a_events + d.b_events] == ["_csad", "_crsad", "_csad", "_crsad"]
    assert d.b_events[0].args[1].value == 2.5

    # Cut short: the summary lost (a killed process), then half a line.
    cut = tmp_path / "cut.jsonl"
    cut.write_bytes(b"".join(lines_of(a)[:-1]))
    log = lab.read_log(cut)
    assert log.runs[0].cut and not log.bad_line and "has no summary: cut short" in log.notes()[0]
    assert lab.compare(a, cut).status == 1, "only one cut short"
    assert lab.compare(cut, cut).status == 0, "both cut short, the same as far as they go"
    torn = tmp_path / "torn.jsonl"
    torn.write_bytes(b"".join(lines_of(a)[:3]) + lines_of(a)[3][:20])
    log = lab.read_log(torn)
    assert (log.bad_line, log.problem) == (4, "cut short: the last line has no end")
    assert len(log.runs[0].calls) == 2
    bad = tmp_path / "bad.jsonl"
    bad.write_bytes(b"".join(lines_of(a)[:2]) + b"{nope\n" + b"".join(lines_of(a)[2:]))
    assert lab.read_log(bad).bad_line == 3 and lab.compare(a, bad).status == 1
    not_lab = tmp_path / "not.jsonl"
    not_lab.write_text('{"type":"call","process":1}\n')
    with pytest.raises(FantomioError, match="not a lab log: its first line is not a header"):
        lab.read_log(not_lab)


def test_several_runs_in_one_log_compared_pairwise(tmp_path):
    two, two_again, one = tmp_path / "two.jsonl", tmp_path / "two2.jsonl", tmp_path / "one.jsonl"
    for log, values in ((two, (1, 2)), (two_again, (1, 2)), (one, (1,))):
        for v in values:
            assert run_host(tmp_path, log, f"d.sa(0, {v})").returncode == 0
    runs = lab.read_log(two).runs
    assert len(runs) == 2 and runs[0].process != runs[1].process
    assert [r.calls[0].args[1].value for r in runs] == [1, 2]
    assert lab.compare(two, two_again).status == 0
    c = lab.compare(two, one)
    assert c.status == 1 and c.runs[0].same and c.runs[1].b is None


def test_the_view_is_read_as_the_dll_lays_it_out():
    data = subprocess.run([os.environ["FANTOMIO_VIEW_SAMPLE"]], capture_output=True,
                          check=True).stdout
    assert len(data) == lab.View._SIZE
    names = [data[lab.View._NAMES + 24 * k:][:24].split(b"\0")[0].decode() for k in range(3)]
    assert names == ["stdea", "stdsad", "_ceadstr"]
    assert data[:8] == lab.View._MAGIC and data[8:12] == struct.pack("<I", lab.View._VERSION)
    state = data[lab.View._STATE:lab.View._COMMAND]
    # Read as from a mapped block: the same bytes, calls_total the sum of
    # the calls per export; a call being written, its seq's high half all
    # ones, left out; the device being written, none.
    block = ctypes.create_string_buffer(data, len(data))
    base = ctypes.addressof(block)
    snap = lab.read_state(base)
    assert state[:8] == bytes(8) and snap == struct.pack("<Q", 7) + state[8:]
    ring = lab.View._STATE + 176 + 8 * lab.View._SLOTS
    struct.pack_into("<I", block, ring + 168 + 4, 0xFFFFFFFF)
    assert len(lab.parse_state(lab.read_state(base), names)["last"]) == 1
    struct.pack_into("<I", block, lab.View._SEQ, 3)
    assert lab.read_state(base, tries=5) is None
    s = lab.parse_state(snap, names)
    assert (s["calls_total"], s["memosa"], s["memosad"], s["relays"]) == (7, 5, 12.5, [0, 1, 0, 0])
    assert s["clock"] == {"setting": "frozen:2026-12-25T10:00:00.000", "kind": 1, "readings": 9,
                          "reached": 63900000000000}
    assert s["calls"] == {"stdea": 4, "_ceadstr": 3} and s["warnings"]["text_unended"] == 2
    first, second = s["last"]
    assert (first["export"], [a["value"] for a in first["args"]], first["result"]["value"]) == \
        ("stdsad", [-1, 1.5], 777)
    assert (second["seq"], second["us"], second["thread"], second["warnings"]) == \
        (2, 1500, 17, ["text_unended"])
    assert second["args"][0] == {"kind": "text", "value": b"A" * 24, "length": 256, "ended": False,
                                 "cut": True}
    with pytest.raises(FantomioError, match="Windows only"):
        lab.attach(os.getpid())
