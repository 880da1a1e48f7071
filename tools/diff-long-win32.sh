#!/usr/bin/env bash
# The long differential run through FANTOMIO.dll itself: for each of three
# seeds at once (or those FANTOMIO_DIFF_SEEDS names), three million doubles,
# three million texts and three million texts of the classes hosts send (or
# COUNT of each), with the answers of the MPFR model, written by the native
# build's fantomio-corpus and fed by fantomio-diff-dll under Wine to the
# DLL's text entry points under the control words 0x037F, 0x1332 and 0x1372
# (tests/diff/dll_host.cpp).  Each seed's corpus is deleted after its run.
# tools/diff-long-win32.sh [COUNT].  Ends with one line per seed and the
# count of seeds that failed.  The build folders are build/win32 and
# build/native unless FANTOMIO_BUILD and FANTOMIO_NATIVE name others.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
count=${1:-3000000}
seeds=${FANTOMIO_DIFF_SEEDS:-"1 2 3"}
build "$NATIVE_BUILD" native fantomio-corpus >/dev/null
build "$WIN32_BUILD" win32 FANTOMIO fantomio-diff-dll >/dev/null
. tools/wine-env.sh
win32=$(realpath "$WIN32_BUILD")
work="$win32/diff-long"
rm -rf "$work"
mkdir -p "$work"
run_seed() {
  local s=$1 dir="$work/$1"
  mkdir -p "$dir"
  echo "seed-$s.tsv" >"$dir/parts"
  "$NATIVE_BUILD/tests/diff/fantomio-corpus" seed "$s" "$count" "$dir/seed-$s.tsv" &&
    wine "$win32/tests/coverage/fantomio-diff-dll.exe" "Z:$win32/FANTOMIO.dll" "Z:$dir" >"$dir/log" 2>&1
  local rc=$?
  rm -f "$dir/seed-$s.tsv"
  return $rc
}
declare -A pid
for s in $seeds; do
  run_seed "$s" &
  pid[$s]=$!
done
failed=0
for s in $seeds; do
  if wait "${pid[$s]}"; then
    echo "seed $s: $count doubles, $count texts and $count class texts, no mismatch under 037F, 1332, 1372"
  else
    failed=$((failed + 1))
    echo "seed $s: FAILED"
    head -n 30 "$work/$s/log" 2>/dev/null || true
  fi
done
rm -rf "$work"
echo "diff-long-win32: $failed of $(echo $seeds | wc -w) seeds failed"
[ "$failed" -eq 0 ]
