#!/usr/bin/env bash
# Installs what the build and the tests need, skipping what is already there.
# Debian 12: the i686 mingw-w64 cross compiler, wine with its 32-bit part,
# cmake, GoogleTest, llvm (llvm-dlltool, for FANTOMIO.lib) and python3 (the
# package check); with --test also MPFR (differential tests), clang and lld
# (the MSVC-mode host), and for the package tests pkg-config, git, pytest and
# Python's venv, setuptools and wheel (pip installs the module with no
# package index).
set -euo pipefail
# Caches live under the home folder; a bare environment may not name it.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
      cmake make g++ googletest libgtest-dev llvm python3)
[ "${1:-}" = "--test" ] && pkgs+=(libmpfr-dev libgmp-dev clang libclang-rt-14-dev lld
                                  pkgconf git python3-pytest python3-venv python3-setuptools
                                  python3-wheel)

need=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need+=(wine32:i386)
fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    $(printf '%s\n' "${need[@]}" | sort -u) >/dev/null
fi
# The tests' Pascal host needs an i386-win32 Free Pascal cross compiler,
# built once (about fifteen seconds) into a cache outside the tree.
if [ "${1:-}" = "--test" ]; then
  "$(dirname "$0")/build-fpc-win32.sh" "${XDG_CACHE_HOME:-$HOME/.cache}/fantomio-fpc" >/dev/null
fi
