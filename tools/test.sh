#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# native unit and differential tests, the win32 and win64 hosts under Wine,
# and a short fuzzing run; then checks that the tests left the checkout as
# they found it.  Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
checkout=false
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  checkout=true
  before=$(tree_state)
fi
tools/install-deps.sh --test || exit 1
tools/build.sh --native || exit 1
. tools/wine-env.sh
# One Wine server per prefix for the whole run, kept 30 s after its last
# client: a test started just as the server of the one before shuts down
# is refused ("Connection reset by peer").  A server already up is left.
for arch in win32 win64; do
  (. tools/wine-env.sh $arch && wineserver -p30 2>/dev/null) || true
done

passed=0 failed=0
tally() {   # tally LOG: add up one ctest run
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  local f t
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + t - f)); failed=$((failed + f))
}
log=$(mktemp -d)
for b in native win32 win64; do
  echo "== $b tests"
  (cd build/$b && ctest --output-on-failure -j"$JOBS") 2>&1 | tee "$log/$b"
  tally "$log/$b"
done
if [ -x tools/fuzz.sh ]; then
  echo "== fuzzing"
  if tools/fuzz.sh "${FANTOMIO_FUZZ_SECONDS:-30}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi
rm -rf "$log"
# Nothing a test runs may write into the checkout: build output belongs in
# build/, caches outside the tree.
if $checkout; then
  echo "== the tree"
  changed=$(diff <(echo "$before") <(tree_state) | sed -n 's/^[<>] [^ ]* //p' | sort -u)
  if [ -z "$changed" ]; then
    echo "tree: as the tests found it"
    passed=$((passed + 1))
  else
    echo "tree: the tests added or changed these files of the checkout:"
    sed 's/^/  /' <<<"$changed"
    failed=$((failed + 1))
  fi
fi
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
