#!/usr/bin/env bash
# Builds FANTOMIO.dll and its win32 hosts (build/win32), the 64-bit DLL and
# its hosts (build/win64) and, with --native, the native core, unit tests
# and tools (build/native).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
build build/win32 win32
build build/win64 win64
if [ "${1:-}" = "--native" ]; then
  build build/native native
fi
