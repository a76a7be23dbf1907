#!/usr/bin/env bash
# After a CTest run: each skipped test with the reason it gave, one line
# each, since CTest's summary says only "Skipped".
#   print_skip_reasons.sh BUILD_DIR
set -u
log=${1:?usage: print_skip_reasons.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /: Skipped$/ { want = 1; next }
  want && /^\[  SKIPPED \] / { reason = "(no reason given)" }
  want && !/^\[  SKIPPED \] / { reason = $0; want = 0; next }
  { want = 0 }
  /^\[  SKIPPED \] / && reason != "" {
    name = $4
    printf "skipped: %s: %s\n", name, reason
    reason = ""
  }
' "$log"
