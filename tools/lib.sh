# Sourced by the project's scripts: the home folder, the job count, the
# build folders, the package check, the configure-and-build step and the
# state of the tree that they share.

# Caches live under the home folder; a bare environment may not name it.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
FANTOMIO_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}"
JOBS=$(nproc 2>/dev/null || echo 2)
# The build folders of the scripts that take one (bench, soak, profile,
# diff-long): FANTOMIO_BUILD names another win32 build, FANTOMIO_BUILD64
# another win64 one, FANTOMIO_NATIVE another native one.
WIN32_BUILD=${FANTOMIO_BUILD:-build/win32}
WIN64_BUILD=${FANTOMIO_BUILD64:-build/win64}
NATIVE_BUILD=${FANTOMIO_NATIVE:-build/native}

# installed PACKAGE: whether the Debian package is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# install_missing PACKAGE...: installs those that are not, quietly.
install_missing() {
  local need=() p sudo=""
  for p in "$@"; do installed "$p" || need+=("$p"); done
  [ ${#need[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    $(printf '%s\n' "${need[@]}" | sort -u) >/dev/null
}

# build DIR win32|win64|native|fuzz [TARGET...]: configures DIR once (a folder
# already configured keeps its settings) and builds the targets, or all.
build() {
  local dir=$1 kind=$2 args=()
  shift 2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    case $kind in
      win32) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) ;;
      win64) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake) ;;
      fuzz) args=(-DFANTOMIO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang) ;;
    esac
  fi
  cmake -S . -B "$dir" "${args[@]}" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j"$JOBS" --target "$@"
  else
    cmake --build "$dir" -j"$JOBS"
  fi
}

# tree_state: each file of the checkout that differs from its commit or is
# not tracked, with a hash of its content ("gone" when deleted), one a line.
tree_state() {
  local f
  git status --porcelain --untracked-files=all --no-renames | cut -c4- | while IFS= read -r f; do
    if [ -f "$f" ]; then
      printf '%s %s\n' "$(sha256sum <"$f" | cut -c1-16)" "$f"
    else
      printf 'gone %s\n' "$f"
    fi
  done
}
