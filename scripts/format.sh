#!/usr/bin/env bash
# Formats every C++ file of the program, its tests, fuzz targets,
# benchmarks, demo and Windows helper with clang-format-14 and the project's .clang-format:
#   ./scripts/format.sh          rewrites the files in place
#   ./scripts/format.sh --check  changes nothing; fails on a file that is
#                                not formatted (CI runs this)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_packages clang-format-14
cd "$TOP"
mapfile -t files < <(git ls-files -- 'src/*.cc' 'src/*.h' 'fuzz/*.cc' 'fuzz/*.h' \
  'bench/*.cc' 'bench/*.h' 'demo/*.cc' 'demo/*.h' 'packaging/*.cc' 'packaging/*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format-14 --dry-run --Werror "${files[@]}"
  echo "Formatted: ${#files[@]} files"
else
  clang-format-14 -i "${files[@]}"
fi
