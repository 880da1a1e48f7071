#!/usr/bin/env bash
# Installs what is missing, builds FANTOMIO.dll and shows the device through
# the probe under Wine (fantomio-probe list).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
. tools/wine-env.sh
wine build/win32/fantomio-probe.exe list
