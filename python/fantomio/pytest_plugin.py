"""A pytest plugin for tests of hosts against the lab build: the fixture
``fantomio_lab`` gives each test a fresh device, in one process.

Before the test it starts a new log in the test's own folder, resets the
outputs and relays, and sets a frozen clock, through the lab's control
functions; the test calls the device through the fixture and reads the
calls it made with ``fantomio_lab.calls()``.  After the test the log is
ended (its summary written).

Enable it with ``-p fantomio.pytest_plugin`` or, in a conftest.py,
``pytest_plugins = ["fantomio.pytest_plugin"]``.  The clock each test
starts on is the ini option ``fantomio_lab_clock``
(frozen:2026-12-25T10:00:00.000), or a test's mark
``@pytest.mark.fantomio_clock("step:2026-02-28T23:59:59,1s")``.  The lab
library is the one fantomio.lab.load() finds (FANTOMIO_LAB_LIBRARY).
"""
import pytest

from . import lab as _lab

DEFAULT_CLOCK = "frozen:2026-12-25T10:00:00.000"


def pytest_addoption(parser):
    parser.addini("fantomio_lab_clock", "the lab clock each test starts on (fantomio_lab)",
                  default=DEFAULT_CLOCK)


def pytest_configure(config):
    config.addinivalue_line("markers", "fantomio_clock(setting): the lab clock this test starts "
                                       "on (fantomio_lab)")


class Device:
    """The device of one test: every operation of the lab build and its
    control functions, the test's log and the calls it holds."""

    def __init__(self, lab, log_path):
        self.lab, self.log_path = lab, log_path

    def __getattr__(self, name):
        return getattr(self.lab, name)

    def log_read(self):
        """The test's log as it stands (fantomio.lab.Log)."""
        return _lab.read_log(self.log_path)

    def calls(self):
        """The calls the test made so far, as fantomio.lab.Call records."""
        return [c for run in self.log_read().runs for c in run.calls]


@pytest.fixture(scope="session")
def fantomio_lab_library():
    """The lab build, loaded once for the session."""
    return _lab.load()


@pytest.fixture
def fantomio_lab(fantomio_lab_library, request, tmp_path):
    """A fresh device for the test: a new log, outputs and relays reset, a
    frozen clock."""
    mark = request.node.get_closest_marker("fantomio_clock")
    clock = mark.args[0] if mark else request.config.getini("fantomio_lab_clock")
    path = tmp_path / "fantomio-lab.jsonl"
    lab = fantomio_lab_library
    lab.log(str(path))
    lab.reset()
    lab.clock(clock)
    yield Device(lab, path)
    lab.log(None)
