#!/usr/bin/env bash
# Fuzzes the number texts for SECONDS (default 30) with libFuzzer, ASan and
# UBSan: tools/fuzz.sh [SECONDS].  Builds build/fuzz/fuzz_numtext with
# clang++, starts from a few number texts, and exits non-zero on a crash,
# leaving the input that caused it in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

mkdir -p build/fuzz
clang++ -std=c++20 -g -O1 -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Iinclude -Idevice -Inumtext -Iexports \
  tests/fuzz/fuzz_numtext.cpp device/clock.cpp device/device.cpp numtext/numtext.cpp \
  -o build/fuzz/fuzz_numtext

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
