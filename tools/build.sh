#!/usr/bin/env bash
# Builds FANTOMIO.dll and its win32 hosts (build/win32) and, with --native,
# the native core, unit tests and tools (build/native).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 -j"$jobs"
if [ "${1:-}" = "--native" ]; then
  cmake -S . -B build/native >/dev/null
  cmake --build build/native -j"$jobs"
fi
