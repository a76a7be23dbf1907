#!/usr/bin/env bash
# After a CTest run: each skipped test with the reason it gave, one line
# each, since CTest's summary says only "Skipped". CTest runs this itself at
# the end of every run (CTestCustom.cmake); the reasons come from the
# reports the test processes write (Testing/test-reports), or else from
# CTest's log of the last run.
#   print_skip_reasons.sh BUILD_DIR
set -u
build=${1:?usage: print_skip_reasons.sh BUILD_DIR}
reports=$build/Testing/test-reports
if compgen -G "$reports/*.xml" >/dev/null; then
  awk '
    /<testcase / {
      match($0, / name="[^"]*"/); name = substr($0, RSTART + 7, RLENGTH - 8)
      match($0, / classname="[^"]*"/); suite = substr($0, RSTART + 12, RLENGTH - 13)
    }
    /<skipped message="/ {
      match($0, /message="[^"]*"/); reason = substr($0, RSTART + 9, RLENGTH - 10)
      sub(/^[^&]*&#x0A;/, "", reason)  # the file and line before the reason
      gsub(/&#x0A;/, " ", reason); gsub(/&quot;/, "\"", reason); gsub(/&apos;/, "'\''", reason)
      gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&amp;/, "\\&", reason)
      if (reason == "") reason = "(no reason given)"
      printf "skipped: %s.%s: %s\n", suite, name, reason
    }
  ' "$reports"/*.xml | sort -u
  exit 0
fi
log=$build/Testing/Temporary/LastTest.log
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
