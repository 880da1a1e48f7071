#!/usr/bin/env bash
# Installs what the build and the tests need, skipping what is already there.
# Debian 12: the i686 and x86-64 mingw-w64 cross compilers, wine with its
# 32-bit and 64-bit parts (wine32 and wine64 side by side), cmake,
# GoogleTest, llvm (llvm-dlltool, for FANTOMIO.lib), nlohmann's header-only
# JSON library (the probe's reader of lab logs) and python3 (the Python
# module's wheel, the package check); with --test also MPFR (differential
# tests), clang and lld (the MSVC-mode host), and for the package tests
# pkg-config, git, pytest and Python's venv (pip installs the module's wheel
# with no package index); with --profile valgrind (tools/profile.sh).
#   tools/install-deps.sh [--test] [--profile]
set -euo pipefail
. "$(dirname "$0")/lib.sh"

pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
      g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
      cmake make g++ googletest libgtest-dev llvm nlohmann-json3-dev python3)
test=false
for a in "$@"; do
  case $a in
    --test) test=true
            pkgs+=(libmpfr-dev libgmp-dev clang libclang-rt-14-dev lld pkgconf git
                   python3-pytest python3-venv) ;;
    --profile) pkgs+=(valgrind) ;;
    *) echo "usage: $0 [--test] [--profile]" >&2; exit 2 ;;
  esac
done

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO dpkg --add-architecture i386
fi
install_missing "${pkgs[@]}"
# The tests' Pascal hosts need an i386-win32 Free Pascal cross compiler,
# built once (about fifteen seconds), and the x86_64-win64 RTL for Debian's
# own x86-64 compiler, into caches outside the tree.
if $test; then
  "$(dirname "$0")/build-fpc-win32.sh" "$FANTOMIO_CACHE/fantomio-fpc" >/dev/null
  "$(dirname "$0")/build-fpc-win64.sh" "$FANTOMIO_CACHE/fantomio-fpc64" >/dev/null
fi
