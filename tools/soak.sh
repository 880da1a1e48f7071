#!/usr/bin/env bash
# Builds FANTOMIO.dll and the soak host and runs ten million mixed calls
# under Wine (or as many as the first argument says); ends with
# "soak: N passed, N failed".  The build directory is build/win32 unless
# FANTOMIO_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FANTOMIO_BUILD:-build/win32}
. tools/lib.sh
build "$build" win32 FANTOMIO fantomio-soak >/dev/null
. tools/wine-env.sh
FANTOMIO_DLL="$build/FANTOMIO.dll" wine "$build/tests/stability/fantomio-soak.exe" "$@"
