#!/usr/bin/env bash
# Installs what is missing, builds FANTOMIO.dll and shows the device through
# the demo host under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
. tools/wine-env.sh
wine build/win32/fantomio-demo.exe build/win32/FANTOMIO.dll
