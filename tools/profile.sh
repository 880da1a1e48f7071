#!/usr/bin/env bash
# Instruction counts of the benchmark's code paths on the native core:
# builds the native_profile target (bench/native_profile.cpp with the
# native core), runs it under callgrind and prints instructions per call of
# each path.
# The native build directory is build/native unless FANTOMIO_NATIVE names
# another; the first argument is the number of calls per path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FANTOMIO_NATIVE:-build/native}
calls=${1:-20000}
. tools/lib.sh
build "$build" native native_profile >/dev/null
out="$build/bench-profile"
mkdir -p "$out"
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  "$build/native_profile" "$calls" >/dev/null 2>"$out/valgrind.log"
callgrind_annotate --inclusive=yes --threshold=100 "$out/callgrind.out" 2>/dev/null |
  awk -v n="$calls" '/:p_[a-z0-9_]+ / {
      gsub(",", "", $1); name = $0; sub(/.*p_/, "p_", name); sub(/[ (].*/, "", name)
      printf "%-28s %10.1f instructions per call\n", name, $1 / n }' | sort
