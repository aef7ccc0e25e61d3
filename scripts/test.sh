#!/usr/bin/env bash
# Builds tolvane with its tests and runs every one of them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build ON
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
