#!/usr/bin/env bash
# The long differential run of the number texts: a million doubles and a
# million texts (or COUNT of each) held against the MPFR model, natively.
# tools/diff-long.sh [COUNT]; FANTOMIO_DIFF_SEED picks another draw.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/native >/dev/null
cmake --build build/native -j"$jobs" --target diff_test
FANTOMIO_DIFF_COUNT=${1:-1000000} build/native/tests/diff/diff_test
