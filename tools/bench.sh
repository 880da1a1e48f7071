#!/usr/bin/env bash
# Builds FANTOMIO.dll, its empty companion BENCHEMPTY.dll and the benchmark
# host, runs the benchmark under Wine, prints the table of figures and
# targets and writes bench/results.json.  The build directory is
# build/win32 unless FANTOMIO_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FANTOMIO_BUILD:-build/win32}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target FANTOMIO BENCHEMPTY fantomio-bench >/dev/null
. tools/wine-env.sh
wine "$build/bench/fantomio-bench.exe" "$build/FANTOMIO.dll" "$build/bench/BENCHEMPTY.dll" bench/results.json
echo "written: bench/results.json"
