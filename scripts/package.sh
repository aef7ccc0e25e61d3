#!/usr/bin/env bash
# Builds the Debian package of tolvane into build-package/:
#   ./scripts/package.sh [--try]
# With --try (as root) the package is then installed with dpkg, the
# installed tolvane run and its manual page shown, and the package removed
# again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages "${BUILD_PACKAGES[@]}" dpkg-dev man-db
PACKAGE_BUILD="$TOP/build-package"
configure_and_build OFF "$PACKAGE_BUILD" -DCMAKE_INSTALL_PREFIX=/usr
rm -f "$PACKAGE_BUILD"/tolvane_*.deb
run_step "Packaging" cpack --config "$PACKAGE_BUILD/CPackConfig.cmake" -G DEB -B "$PACKAGE_BUILD"
DEB=$(ls "$PACKAGE_BUILD"/tolvane_*.deb)
echo "Package: $DEB"

if [ "${1:-}" = "--try" ]; then
  run_step "Installing the package" dpkg -i "$DEB"
  trap 'run_step "Removing the package" dpkg -r tolvane' EXIT
  tolvane | grep -q '^USAGE:$' || { echo "the installed tolvane does not run" >&2; exit 1; }
  MANWIDTH=80 man tolvane 2>/dev/null | grep -q '^NAME' ||
    { echo "man tolvane does not show the page" >&2; exit 1; }
  echo "The installed package runs and shows its manual page"
fi
