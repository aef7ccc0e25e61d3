# Shared by the scripts: installs what is missing, configures and builds
# (into build/ unless told otherwise), starts Wine. Sourced, not run.
set -euo pipefail

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$TOP/build"

# run_step TEXT COMMAND...: prints TEXT as the step's one line and runs
# COMMAND with its output kept aside; the output is shown only when the
# step fails, and the script then stops.
run_step() {
  local text=$1 log
  shift
  echo "$text"
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Failed: $text" >&2
    exit 1
  fi
  rm -f "$log"
}

apt_install() {
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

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
    run_step "Installing: ${missing[*]}" apt_install "${missing[@]}"
  else
    echo "tolvane needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Packages the program itself needs to build.
BUILD_PACKAGES=(g++ cmake make)
# Packages the test suite needs on top.
TEST_PACKAGES=(pkg-config libgtest-dev libsndfile1-dev genisoimage xorriso groff-base man-db
  # cdrdao's toc2cue, against which the TOC fixtures are checked.
  cdrdao
  # The runs onto FUSE mounts: the file systems, their makers, a pass-through.
  fuse3 ntfs-3g exfat-fuse exfatprogs python3-fusepy
  # Readers of NRG and CDI images, which the image fixtures are checked against.
  nrg2iso iat)
# Packages scripts/upper-case-table.sh needs to write the upper-case table
# anew; the build takes the committed table.
TABLE_PACKAGES=(python3 unicode-data)

# configure_and_build ON|OFF [DIR [CMAKE OPTION...]]: configures a Release
# build in DIR (build/ when not given) with the tests when ON and the
# options given, then builds it. TOLVANE_WERROR=ON in the environment makes
# every warning an error (CI sets it).
configure_and_build() {
  local tests=$1 dir=${2:-$BUILD}
  shift $(( $# < 2 ? $# : 2 ))
  run_step "Building ${dir#"$TOP"/}" build_in "$dir" -DTOLVANE_TESTS="$tests" "$@"
}

build_in() {
  local dir=$1
  shift
  cmake -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DTOLVANE_WERROR="${TOLVANE_WERROR:-OFF}" "$@" &&
    cmake --build "$dir" -j "$(nproc)"
}

# project_version TREE: the version that TREE's CMakeLists.txt gives in
# project().
project_version() {
  sed -n 's/^project(tolvane VERSION \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' "$1/CMakeLists.txt"
}

# use_wine PREFIX: Wine runs quietly in the prefix PREFIX from here on, its
# 64-bit loader in WINE64; its server is ended when the script ends.
use_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all
  WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  trap 'wineserver -k 2>/dev/null || true' EXIT
}

# boot_wine: makes the prefix, or brings it up to date, and waits until
# Wine is done. A server left by an earlier run would keep the wait going,
# so it is ended first.
boot_wine() {
  wineserver -k 2>/dev/null || true
  wineboot -i && wineserver -w
}

# keep_wine KEY [OPTION...]: once the server has ended, keeps one running
# for every later command and starts Wine's services in it now, by the
# registry query of KEY: otherwise every command waits for the services,
# or they hold open the pipes of a command whose output is captured.
keep_wine() {
  wineserver -w && wineserver -p && "$WINE64" reg query "$@" </dev/null
}
