#!/usr/bin/env bash
# Builds FANTOMIO.dll, its empty companion BENCHEMPTY.dll and the benchmark
# host, runs the benchmark under Wine (every figure under each host state),
# prints the figures and the table of targets and writes bench/results.json
# and bench/results.md.  With --readme the README's benchmark tables are
# replaced by those of this run.  The build directory is build/win32 unless
# FANTOMIO_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FANTOMIO_BUILD:-build/win32}
. tools/lib.sh
build "$build" win32 FANTOMIO BENCHEMPTY fantomio-bench >/dev/null
. tools/wine-env.sh
wine "$build/bench/fantomio-bench.exe" "$build/FANTOMIO.dll" "$build/bench/BENCHEMPTY.dll" \
  bench/results.json bench/results.md
echo "written: bench/results.json, bench/results.md"
if [ "${1:-}" = "--readme" ]; then
  # The tables sit between the two marker lines of the benchmark section.
  awk -v table=bench/results.md '
    /^<!-- bench tables: begin -->$/ { print; while ((getline l < table) > 0) print l; skip = 1; next }
    /^<!-- bench tables: end -->$/ { skip = 0 }
    !skip' README.md >README.md.new
  mv README.md.new README.md
  echo "README.md: benchmark tables replaced"
fi
