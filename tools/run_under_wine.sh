#!/bin/sh
# Runs a Windows program under Wine with the project's settings: a Wine
# prefix of its own (WINEPREFIX, build/windows/wine unless set) and Wine's
# own diagnostics off, so the console holds only what the program wrote.
# Exits with the program's status. A Wine that cannot start is reported on
# standard error and gives status 125.
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/windows/wine}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
if ! command -v wine >/dev/null 2>&1; then
  echo "run_under_wine: wine is not installed (Debian: apt-get install wine wine64)" >&2
  exit 125
fi
exec wine "$@"
