#!/usr/bin/env bash
# Builds tolvane and converts a disc: ./scripts/convert.sh SOURCE TARGET [-r]
# With no arguments it converts the bundled demo disc into build/demo-wav.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages "${BUILD_PACKAGES[@]}"
configure_and_build OFF

if [ $# -eq 0 ]; then
  "$BUILD/tolvane_mkdemo" "$BUILD/demo-disc"
  rm -rf "$BUILD/demo-wav"
  set -- "$BUILD/demo-disc" "$BUILD/demo-wav" -r
fi
exec "$BUILD/tolvane" "$@"
