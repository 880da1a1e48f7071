# The lab's pytest plugin, for the tests of its fixture (test_lab.py).
pytest_plugins = ["fantomio.pytest_plugin"]
