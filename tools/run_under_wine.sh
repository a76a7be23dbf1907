#!/bin/sh
# Runs a Windows program under Wine with the project's settings: a Wine
# prefix of its own (WINEPREFIX, build/windows/wine unless set), made on the
# first run, and Wine's own diagnostics off, so the console holds only what
# the program wrote. Exits with the program's status; a Wine that cannot
# start is said so on standard error, with status 125.
#
#   run_under_wine.sh PROGRAM ARGUMENTS...   runs the program
#   run_under_wine.sh --keep-server          starts Wine's server to stay five
#       idle minutes (a test run: no program meets a server on its way out)
#   run_under_wine.sh --stop-server          ends it
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/windows/wine}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG

cannot_start() {
  echo "run_under_wine: Wine cannot start: $1" >&2
  exit 125
}

if [ "${1-}" = --stop-server ]; then
  wineserver -k 2>/dev/null
  exit 0
fi

command -v wine >/dev/null 2>&1 || cannot_start "wine is not installed (Debian: apt-get install wine wine64)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # One run makes the prefix; runs started beside it wait for it.
  mkdir -p "$(dirname "$WINEPREFIX")" || cannot_start "no folder for the prefix $WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # No offer to download Mono or Gecko: nothing here needs them, and
      # the offer would wait for an answer.
      WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 && wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/system.reg" ] ||
    cannot_start "no prefix could be made in $WINEPREFIX (see: WINEPREFIX=$WINEPREFIX wineboot --init)"
fi
if [ "${1-}" = --keep-server ]; then
  # The server of an earlier run leaves only after a few idle seconds.
  wineserver -k 2>/dev/null
  wineserver -p300 </dev/null >/dev/null 2>&1 || cannot_start "its server does not start (see: WINEPREFIX=$WINEPREFIX wineserver -f -p)"
  # The first program of a server starts Wine's services, which live as
  # long as it and keep the standard streams they were given: the null
  # device, not a test's output that its runner waits to see closed.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || cannot_start "no program runs (see: WINEPREFIX=$WINEPREFIX wine cmd)"
  exit 0
fi
exec wine "$@"
