#!/usr/bin/env bash
# Builds FANTOMIO.dll, its empty companion BENCHEMPTY.dll and the benchmark
# host, runs the benchmark under Wine (every figure under each host state),
# prints the figures and the table of targets and writes bench/results.json
# and bench/results.md.  With --readme the README's benchmark tables are
# replaced by those of this run.  The build directory is build/win32 unless
# FANTOMIO_BUILD names another; FANTOMIO_BUILD=build/win64 measures the
# 64-bit DLL against a 64-bit BENCHEMPTY.dll, in the 64-bit Wine prefix,
# and writes bench/results-win64.json and bench/results-win64.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FANTOMIO_BUILD:-build/win32}
kind=win32 out=bench/results
case $build in *win64*) kind=win64 out=bench/results-win64 ;; esac
. tools/lib.sh
build "$build" $kind FANTOMIO BENCHEMPTY fantomio-bench >/dev/null
. tools/wine-env.sh $kind
"$FANTOMIO_WINE" "$build/bench/fantomio-bench.exe" "$build/FANTOMIO.dll" \
  "$build/bench/BENCHEMPTY.dll" $out.json $out.md
echo "written: $out.json, $out.md"
if [ "${1:-}" = "--readme" ] && [ $kind = win64 ]; then
  echo "--readme: the README's tables are those of the 32-bit DLL" >&2
  exit 2
elif [ "${1:-}" = "--readme" ]; then
  # The tables sit between the two marker lines of the benchmark section.
  awk -v table=bench/results.md '
    /^<!-- bench tables: begin -->$/ { print; while ((getline l < table) > 0) print l; skip = 1; next }
    /^<!-- bench tables: end -->$/ { skip = 0 }
    !skip' README.md >README.md.new
  mv README.md.new README.md
  echo "README.md: benchmark tables replaced"
fi
