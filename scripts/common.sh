# Shared by the README's two commands: installs what is missing, then
# configures and builds into build/. Sourced, not run.
set -euo pipefail

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$TOP/build"

# Installs the Debian packages given that are not installed yet: with
# apt-get when running as root, otherwise prints the line to run and stops.
need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "tolvane needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Packages the program itself needs to build.
BUILD_PACKAGES=(g++ cmake make)
# Packages the test suite needs on top.
TEST_PACKAGES=(pkg-config libgtest-dev libsndfile1-dev genisoimage xorriso)

# configure_and_build ON|OFF [DIR [CMAKE OPTION...]]: configures a Release
# build in DIR (build/ when not given) with the tests when ON and the
# options given, then builds it.
configure_and_build() {
  local tests=$1 dir=${2:-$BUILD}
  shift $(( $# < 2 ? $# : 2 ))
  cmake -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS="$tests" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
