#!/usr/bin/env bash
# Installs what is missing, builds FANTOMIO.dll and shows the device through
# the probe under Wine: title, detail, every channel with its name and value,
# then the outputs written and read back, and a value as number text.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
tools/install-deps.sh
log=$(mktemp)
tools/build.sh >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
. tools/wine-env.sh
wine build/win32/fantomio-probe.exe list \
  + set sa 0 70000 + set sad 0 12.5 + set sb 1 1 + set sb 3 1 \
  + call stdeadstr 3
