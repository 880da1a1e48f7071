#!/usr/bin/env bash
# The Free Pascal toolchain for x86_64-win64: Debian's own x86-64 compiler,
# which has the win64 target and its internal linker, and the few RTL units
# a host program needs, built for win64 from Debian's fpc-source (the
# sibling of build-fpc-win32.sh, which also has to build its compiler).
# Idempotent: does nothing when OUTDIR already holds a complete toolchain.
#
#   build-fpc-win64.sh OUTDIR      ->  OUTDIR/ppcx64, OUTDIR/units/*.ppu
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
OUT=$(cd "$1" && pwd)
UNITS="system sysinit objpas fpintres strings windows sysutils math"

complete() {
  [ -x "$OUT/ppcx64" ] || return 1
  for u in $UNITS; do [ -f "$OUT/units/$u.ppu" ] || return 1; done
}
if complete; then echo "toolchain ready in $OUT"; exit 0; fi

# --- Debian packages -------------------------------------------------------
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
need=()
for p in fp-compiler-3.2.2 fpc-source-3.2.2; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

SRC=$(dpkg -L fpc-source-3.2.2 | grep '/share/fpcsrc/3\.2\.2$' | sed -n 1p)
[ -d "$SRC/rtl/win64" ] || { echo "fpc source not found" >&2; exit 1; }
PPC=$(command -v ppcx64-3.2.2 || command -v ppcx64)

# --- RTL units --------------------------------------------------------------
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$SRC/rtl" "$WORK/rtl"
. "$(dirname "$0")/fpc-rtl.sh"
U="$WORK/units"; mkdir -p "$U"
fpc_rtl "$PPC" win64 x86_64 sysinit.pp "$WORK/rtl" "$U" "$WORK/rtl.log"

rm -rf "$OUT/units" "$OUT/ppcx64"
cp -r "$U" "$OUT/units"
cp "$PPC" "$OUT/ppcx64"
complete || { echo "toolchain incomplete in $OUT" >&2; exit 1; }
echo "toolchain ready in $OUT"
