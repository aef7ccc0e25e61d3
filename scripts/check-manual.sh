#!/usr/bin/env bash
# Formats the manual page PAGE with every warning of groff switched on and
# fails when groff has anything to say:
#   ./scripts/check-manual.sh PAGE
set -euo pipefail
PAGE=$1
WARNINGS=$(LC_ALL=C.UTF-8 groff -man -ww -z -t -K utf8 "$PAGE" 2>&1) || true
if [ -n "$WARNINGS" ]; then
  echo "$WARNINGS"
  exit 1
fi
# man itself shows the page whole.
TEXT=$(MANWIDTH=80 man -l "$PAGE" 2>&1)
for SECTION in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^$SECTION" <<<"$TEXT" || { echo "the page shows no $SECTION section"; exit 1; }
done
