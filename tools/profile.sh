#!/usr/bin/env bash
# Instruction counts of the benchmark's code paths on the native core:
# builds the native_profile target (bench/native_profile.cpp with the
# native core), runs it under callgrind (valgrind, installed when missing)
# and prints instructions per call of each path.
# tools/profile.sh [CALLS]: CALLS calls per path (default 20000).  The
# native build folder is build/native unless FANTOMIO_NATIVE names another.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
calls=${1:-20000}
tools/install-deps.sh --profile
build "$NATIVE_BUILD" native native_profile >/dev/null
out="$NATIVE_BUILD/bench-profile"
mkdir -p "$out"
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  "$NATIVE_BUILD/native_profile" "$calls" >/dev/null 2>"$out/valgrind.log"
callgrind_annotate --inclusive=yes --threshold=100 "$out/callgrind.out" 2>/dev/null |
  awk -v n="$calls" '/:p_[a-z0-9_]+ / {
      gsub(",", "", $1); name = $0; sub(/.*p_/, "p_", name); sub(/[ (].*/, "", name)
      printf "%-28s %10.1f instructions per call\n", name, $1 / n }' | sort
