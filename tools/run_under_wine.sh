#!/bin/sh
# Runs a Windows program under Wine with the project's settings: a Wine
# prefix of its own (WINEPREFIX, build/windows/wine unless set), made on the
# first run, and Wine's own diagnostics off, so the console holds only what
# the program wrote. Exits with the program's status; a Wine that cannot
# start is said so on standard error, with status 125.
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/windows/wine}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG

cannot_start() {
  echo "run_under_wine: Wine cannot start: $1" >&2
  exit 125
}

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
exec wine "$@"
