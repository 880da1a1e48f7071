#!/usr/bin/env bash
# Fuzzes the number texts for SECONDS (default 30) with libFuzzer, ASan and
# UBSan: tools/fuzz.sh [SECONDS].  Builds build/fuzz/fuzz_numtext with
# clang++ (its CMake target), starts from a few number texts, and exits non-zero on a crash,
# leaving the input that caused it in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

. tools/lib.sh
install_missing clang libclang-rt-14-dev
build build/fuzz fuzz fuzz_numtext >/dev/null

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
i=0
for t in " 3.33330000000000E+002" "-7.77000000000000E+002" "  2.0000000000000E+000" \
         " 1.000000000000000E+014" "619198.79704623" "-.5" "1.5E+3" "2.5e-324" \
         "-1e-400" " 12" "1e4931" "0.000000000000000000001"; do
  printf '%s' "$t" >"$corpus/seed$i"; i=$((i + 1))
done

log=build/fuzz/fuzz.log
if build/fuzz/fuzz_numtext -max_total_time="$seconds" -max_len=400 -timeout=30 \
     -artifact_prefix=build/fuzz/ -print_final_stats=1 "$corpus" >"$log" 2>&1; then
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
  echo "fuzz: numtext survived ${seconds}s, ${runs:-?} inputs, no crash"
else
  tail -n 40 "$log"
  echo "fuzz: numtext FAILED, see $log and the crash input in build/fuzz/"
  exit 1
fi
