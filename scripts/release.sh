#!/usr/bin/env bash
# Makes the release of the committed tree (HEAD) in dist/:
#   ./scripts/release.sh [--windows]
#   dist/tolvane-VERSION-windows-x64.zip   tolvane.exe, README.txt, LICENSE.txt
#   dist/tolvane-VERSION-setup.exe         the installer for Windows (nsis)
#   dist/tolvane_VERSION_amd64.deb         the Debian package, as scripts/package.sh makes it
#   dist/tolvane-VERSION.tar.gz            the source tree
#   dist/SHA256SUMS                        over all of them
# With --windows only the zip and the installer are made.
#
# Changes not committed are left out. Every time stamp comes from the
# commit, so two runs on one commit give the same bytes wherever, whenever
# and in whatever time zone they run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_ONLY=false
[ "${1:-}" = "--windows" ] && WINDOWS_ONLY=true
need_packages "${BUILD_PACKAGES[@]}" git g++-mingw-w64-x86-64-posix nsis zip dpkg-dev

RELEASE="$TOP/build-release"
TREE="$RELEASE/tree"
STAGE="$RELEASE/stage"
DIST="$TOP/dist"
COMMIT=$(git -C "$TOP" rev-parse --verify HEAD)
# The commit's time for every stamp: the PE header (the linker reads it),
# the packed files, the zip's entries, the package.
SOURCE_DATE_EPOCH=$(git -C "$TOP" log -1 --format=%ct "$COMMIT")
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC
umask 022

if [ -n "$(git -C "$TOP" status --porcelain)" ]; then
  echo "The working tree has changes that are not committed; the release is made of $COMMIT."
fi

export_tree() {
  rm -rf "$RELEASE" && mkdir -p "$TREE" "$STAGE" "$DIST" &&
    git -C "$TOP" archive --format=tar "$COMMIT" | tar -x -C "$TREE"
}
run_step "Exporting $COMMIT" export_tree
VERSION=$(project_version "$TREE")
[ -n "$VERSION" ] || { echo "No version found in CMakeLists.txt" >&2; exit 1; }
ZIP="tolvane-$VERSION-windows-x64.zip"
SETUP="tolvane-$VERSION-setup.exe"
DEB="tolvane_${VERSION}_amd64.deb"
TARBALL="tolvane-$VERSION.tar.gz"
rm -f "$DIST/$ZIP" "$DIST/$SETUP"
$WINDOWS_ONLY || rm -f "$DIST/$DEB" "$DIST/$TARBALL" "$DIST/SHA256SUMS"

# Stripped (-s): the symbols of the static run-time would triple its size.
build_windows() {
  LDFLAGS=-s cmake -S "$TREE" -B "$RELEASE/windows" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TREE/packaging/windows/mingw-w64-x86_64.cmake" -DTOLVANE_TESTS=OFF \
    -DTOLVANE_WERROR="${TOLVANE_WERROR:-OFF}" &&
    cmake --build "$RELEASE/windows" -j "$(nproc)" --target tolvane tolvane_path
}
run_step "Building tolvane.exe $VERSION" build_windows

# The texts with CR LF line ends, for Notepad, the README with its
# version; every packed file with the commit's time.
stage_files() {
  cp "$RELEASE/windows/tolvane.exe" "$RELEASE/windows/tolvane_path.exe" "$STAGE/" &&
    sed "s/@VERSION@/$VERSION/g; s/\$/\r/" "$TREE/packaging/windows/README.txt" >"$STAGE/README.txt" &&
    sed 's/$/\r/' "$TREE/LICENSE" >"$STAGE/LICENSE.txt" &&
    chmod 755 "$STAGE"/*.exe && chmod 644 "$STAGE"/*.txt &&
    touch -d "@$SOURCE_DATE_EPOCH" "$STAGE"/*
}
run_step "Staging the Windows files" stage_files

# -X leaves out the extra fields (Unix times, owners); the entries' DOS
# times are those of the files in UTC.
make_zip() {
  (cd "$STAGE" && zip -X -9 -q "$DIST/$ZIP" tolvane.exe README.txt LICENSE.txt)
}
run_step "Making $ZIP" make_zip

run_step "Making $SETUP" makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" \
  -DOUTFILE="$DIST/$SETUP" "$TREE/packaging/windows/tolvane.nsi"

if ! $WINDOWS_ONLY; then
  run_step "Building $DEB" "$TREE/scripts/package.sh"
  cp "$TREE/build-package/$DEB" "$DIST/$DEB"
  make_tarball() {
    git -C "$TOP" archive --format=tar --prefix="tolvane-$VERSION/" "$COMMIT" | gzip -9n \
      >"$DIST/$TARBALL"
  }
  run_step "Making $TARBALL" make_tarball
  (cd "$DIST" && sha256sum "$ZIP" "$SETUP" "$DEB" "$TARBALL" >SHA256SUMS)
  echo "Release $VERSION of $COMMIT in ${DIST#"$TOP"/}/:"
  sed 's/^/  /' "$DIST/SHA256SUMS"
else
  echo "Windows release $VERSION of $COMMIT in ${DIST#"$TOP"/}/: $ZIP $SETUP"
fi
