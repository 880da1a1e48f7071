#!/usr/bin/env bash
# Builds FANTOMIO.dll and the soak host and runs ten million mixed calls
# under Wine (or as many as the first argument says); ends with
# "soak: N passed, N failed".  The build directory is build/win32 unless
# FANTOMIO_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
build "$WIN32_BUILD" win32 FANTOMIO fantomio-soak >/dev/null
. tools/wine-env.sh
FANTOMIO_DLL="$WIN32_BUILD/FANTOMIO.dll" wine "$WIN32_BUILD/tests/stability/fantomio-soak.exe" "$@"
