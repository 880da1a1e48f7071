# Sourced by the scripts: a Wine prefix of the project's own, created once.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export WINEPREFIX="${WINEPREFIX:-$FANTOMIO_CACHE/fantomio-wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix in $WINEPREFIX (once)"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
