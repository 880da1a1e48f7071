#!/usr/bin/env bash
# The device in the browser (docs/panel.md): installs what is missing,
# builds the DLL and the probe, and runs `fantomio-probe panel` under Wine
# with the arguments given: none for the soft front panel of
# build/win32/FANTOMIO.dll, a process id for a running lab host, --port N
# for a port of your choice.  It prints the address to open; Ctrl+C stops
# it.  With --screenshot it runs the page's browser test instead and
# writes the test's screenshot into docs/panel.png.
#   tools/panel.sh [PID] [--port N]
#   tools/panel.sh --screenshot
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
log=$(mktemp)
if [ "${1:-}" = "--screenshot" ]; then
  tools/install-deps.sh --test
  build build/win32 win32 fantomio-probe fantomio-panel-host FANTOMIO_lab >"$log" 2>&1 ||
    { cat "$log"; rm -f "$log"; exit 1; }
  rm -f "$log"
  . tools/wine-env.sh
  (cd build/win32 && ctest -R '^panel_browser$' --output-on-failure)
  cp build/win32/tests/panel/panel.png docs/panel.png
  echo "docs/panel.png: written"
  exit 0
fi
tools/install-deps.sh
build build/win32 win32 fantomio-probe >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
. tools/wine-env.sh
exec wine build/win32/fantomio-probe.exe panel "$@"
