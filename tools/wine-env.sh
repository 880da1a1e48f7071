# Sourced by the scripts: a Wine prefix of the project's own, created once.
#   . tools/wine-env.sh         the 32-bit prefix, for build/win32;
#   . tools/wine-env.sh win64   the 64-bit one, for build/win64.
# Each prefix is made for its own architecture (with wine64 installed, Wine
# would make a new prefix 64-bit whatever it is for); FANTOMIO_WINE is the
# loader of that architecture.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if [ "${1:-}" = win64 ]; then
  export WINEPREFIX="${FANTOMIO_WINEPREFIX64:-$FANTOMIO_CACHE/fantomio-wine64}"
  export WINEARCH=win64 FANTOMIO_WINE=/usr/lib/wine/wine64
else
  export WINEPREFIX="${FANTOMIO_WINEPREFIX:-${WINEPREFIX:-$FANTOMIO_CACHE/fantomio-wine}}"
  export WINEARCH=win32 FANTOMIO_WINE=wine
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the $WINEARCH Wine prefix in $WINEPREFIX (once)"
  "$FANTOMIO_WINE" wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
