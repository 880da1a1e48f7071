#!/usr/bin/env bash
# Builds FANTOMIO.dll, its empty companion BENCHEMPTY.dll and the benchmark
# host, runs the benchmark under Wine (every figure under each host state),
# prints the figures and the table of targets and writes bench/results.json
# and bench/results.md, and the lab build's figures (bench/lab_bench.cpp)
# into bench/lab-results.md.  With --win64 the same for the 64-bit DLL, against
# a 64-bit BENCHEMPTY.dll, in the 64-bit Wine prefix, into
# bench/results-win64.json and bench/results-win64.md.  With --docs the
# tables of docs/performance.md (those of the 64-bit DLL with --win64) and
# the headline figures of the README (32-bit) are replaced by those of this
# run.  The build folders: tools/lib.sh.
#   tools/bench.sh [--win64] [--docs]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
kind=win32 docs=false
for a in "$@"; do
  case $a in
    --win64) kind=win64 ;;
    --docs) docs=true ;;
    *) echo "usage: $0 [--win64] [--docs]" >&2; exit 2 ;;
  esac
done
if [ $kind = win64 ]; then
  dir=$WIN64_BUILD out=bench/results-win64 tables="bench tables 64-bit"
else
  dir=$WIN32_BUILD out=bench/results tables="bench tables"
fi
build "$dir" $kind FANTOMIO BENCHEMPTY fantomio-bench >/dev/null
. tools/wine-env.sh $kind
"$FANTOMIO_WINE" "$dir/bench/fantomio-bench.exe" "$dir/FANTOMIO.dll" \
  "$dir/bench/BENCHEMPTY.dll" $out.json $out.md
echo "written: $out.json, $out.md"
if [ $kind = win32 ]; then
  # What the lab build costs a call (docs/lab.md), against the DLL.
  build "$dir" win32 FANTOMIO_lab fantomio-lab-bench >/dev/null
  "$FANTOMIO_WINE" "$dir/bench/fantomio-lab-bench.exe" "$dir/FANTOMIO.dll" \
    "$dir/lab/FANTOMIO.dll" bench/lab-results.md
  echo "written: bench/lab-results.md"
fi
$docs || exit 0

# The README's headline: these rows of the first table, and how many of the
# targets of both tables were met.
HEADLINE='stdea(3);stdead(3);stdeadouble(3.0);ead(2) date and time;CHAINEDENOMBRE, exponents within 308;NOMBREDECHAINE, number texts within 308;stdeadstr("3");stdsadstr("0", "333.33 text")'

# replace FILE MARKER CONTENT: the lines between "<!-- MARKER: begin -->" and
# "<!-- MARKER: end -->" of FILE become the file CONTENT.
replace() {
  awk -v begin="<!-- $2: begin -->" -v end="<!-- $2: end -->" -v content="$3" '
    $0 == begin { print; while ((getline l < content) > 0) print l; skip = 1; found = 1; next }
    $0 == end { skip = 0 }
    !skip
    END { if (!found) exit 1 }' "$1" >"$1.new" || { rm -f "$1.new"; echo "$1: no $2 markers" >&2; exit 1; }
  mv "$1.new" "$1"
}
replace docs/performance.md "$tables" $out.md
if [ $kind = win64 ]; then
  echo "docs/performance.md: the 64-bit DLL's benchmark tables replaced"
  exit 0
fi
replace docs/performance.md "lab bench tables" bench/lab-results.md
headline=$(mktemp)
trap 'rm -f "$headline"' EXIT
awk -F'|' -v names="$HEADLINE" '
  BEGIN { n = split(names, l, ";"); for (i = 1; i <= n; i++) want[l[i]] = 1 }
  /^\| measured/ { if (++tables == 1) { print; getline; print }; next }
  /^\| `/ {
    all++
    cell = $2; gsub(/^ +| +$/, "", cell); sub(/ \(worst: .*\)`$/, "`", cell)
    if ($9 ~ /missed/) { missed = missed sep cell; sep = ", " } else met++
    name = cell; gsub(/^`|`$/, "", name)
    if (tables == 1 && name in want) print
  }
  END {
    printf "\n%d of %d targets met", met, all
    if (missed != "") printf "; missed: %s", missed
    print "."
  }' bench/results.md >"$headline"
replace README.md "bench headline" "$headline"
echo "docs/performance.md and README.md: benchmark tables replaced"
