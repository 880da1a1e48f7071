#!/usr/bin/env bash
# The long differential run of the number texts, natively: for each of three
# seeds at once (or those FANTOMIO_DIFF_SEEDS names), a million doubles and
# a million texts (or COUNT of each) held against the MPFR model.  The
# doubles cover every binade and the subnormals; the texts include exponents
# spread over -330 to 330 and -4950 to 4950 (the staged powers).
# tools/diff-long.sh [COUNT]; FANTOMIO_DIFF_CW runs the conversions under
# another x87 control word.  Ends with one line per seed and the count of
# seeds that failed.  The native build folder is build/native unless
# FANTOMIO_NATIVE names another.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
count=${1:-1000000}
seeds=${FANTOMIO_DIFF_SEEDS:-"1 2 3"}
build "$NATIVE_BUILD" native diff_test >/dev/null
logs=$(mktemp -d)
declare -A pid
for s in $seeds; do
  FANTOMIO_DIFF_SEED=$s FANTOMIO_DIFF_COUNT=$count "$NATIVE_BUILD/tests/diff/diff_test" >"$logs/$s" 2>&1 &
  pid[$s]=$!
done
failed=0
for s in $seeds; do
  if wait "${pid[$s]}" && grep -q '^\[  PASSED  \]' "$logs/$s" && ! grep -q '^\[  FAILED  \]' "$logs/$s"; then
    echo "seed $s: $count doubles and $count texts, no disagreement"
  else
    failed=$((failed + 1))
    echo "seed $s: FAILED"
    grep -A 14 'disagree with the model' "$logs/$s" || tail -n 20 "$logs/$s"
  fi
done
rm -rf "$logs"
echo "diff-long: $failed of $(echo $seeds | wc -w) seeds failed"
[ "$failed" -eq 0 ]
