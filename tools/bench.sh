#!/usr/bin/env bash
# Builds FANTOMIO.dll, its empty companion BENCHEMPTY.dll and the benchmark
# host, runs the benchmark under Wine (every figure under each host state),
# prints the figures and the table of targets and writes bench/results.json
# and bench/results.md.  With --docs the tables of docs/performance.md and
# the headline figures of the README are replaced by those of this run.
# The build folder is build/win32 unless FANTOMIO_BUILD names another.
#   tools/bench.sh [--docs]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
case ${1:-} in
  ""|--docs) ;;
  *) echo "usage: $0 [--docs]" >&2; exit 2 ;;
esac
build "$WIN32_BUILD" win32 FANTOMIO BENCHEMPTY fantomio-bench >/dev/null
. tools/wine-env.sh
wine "$WIN32_BUILD/bench/fantomio-bench.exe" "$WIN32_BUILD/FANTOMIO.dll" \
  "$WIN32_BUILD/bench/BENCHEMPTY.dll" bench/results.json bench/results.md
echo "written: bench/results.json, bench/results.md"
[ "${1:-}" = "--docs" ] || exit 0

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
replace docs/performance.md "bench tables" bench/results.md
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
