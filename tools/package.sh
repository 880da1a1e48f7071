#!/usr/bin/env bash
# Writes the release packages into dist/:
#   FANTOMIO-<version>-win32.zip              (the win32 build)
#   fantomio-<version>-linux-x86_64.tar.gz    (the native build)
# each with its .sha256, made by CPack from what `cmake --install` puts in
# a prefix (cmake/package.cmake).  A package is made from a committed tree
# only, and every part of it must carry the project's version
# (tools/package-check.py); otherwise nothing is left in dist/.
#
#   tools/package.sh                      build both and package them
#   tools/package.sh --pack BUILD OUTDIR  package one build as it stands (the tests)
set -euo pipefail
cd "$(dirname "$0")/.."

# The project version a build was configured with.
version_of() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# pack BUILD OUTDIR: CPack in BUILD, the archive and its checksum into
# OUTDIR, checked; prints the archive's path.
pack() {
  local build=$1 out=$2 version stage archive
  version=$(version_of "$build")
  stage=$(mktemp -d)
  mkdir -p "$out"
  if ! cpack --config "$build/CPackConfig.cmake" -B "$stage" >"$stage/log" 2>&1; then
    cat "$stage/log" >&2
    echo "package: CPack failed in $build" >&2
    rm -rf "$stage"; return 1
  fi
  for archive in "$stage"/*.zip "$stage"/*.tar.gz; do
    [ -f "$archive" ] || continue
    if ! python3 tools/package-check.py "$archive" "$version" >&2; then
      rm -rf "$stage"; return 1
    fi
    mv "$archive" "$archive.sha256" "$out/"
    echo "$out/$(basename "$archive")"
  done
  rm -rf "$stage"
}

if [ "${1:-}" = "--pack" ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --pack BUILD OUTDIR" >&2; exit 2; }
  pack "$2" "$3"
  exit
fi
[ $# -eq 0 ] || { echo "usage: $0 [--pack BUILD OUTDIR]" >&2; exit 2; }

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "package: $(pwd) is not a git checkout; a package is made from a commit" >&2
  exit 1
fi
changes=$(git status --porcelain --untracked-files=all)
if [ -n "$changes" ]; then
  echo "package: the tree has changes that are not committed; a package is made from a commit only:" >&2
  head -n 20 <<<"$changes" | sed 's/^/  /' >&2
  echo "Commit or stash them (or remove the files), then run tools/package.sh again." >&2
  exit 1
fi

tools/install-deps.sh
tools/build.sh --native
native=$(version_of build/native)
win32=$(version_of build/win32)
if [ "$native" != "$win32" ]; then
  echo "package: build/native is at version $native, build/win32 at $win32: the two builds disagree" >&2
  exit 1
fi

rm -rf dist
made=()
for b in win32 native; do
  if ! out=$(pack "build/$b" dist); then
    rm -rf dist
    exit 1
  fi
  made+=("$out")
done
echo "FANTOMIO $native, commit $(git rev-parse --short HEAD):"
printf '  %s\n' "${made[@]}"
