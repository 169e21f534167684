#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix, prepared once and shared by the runs of one
# test session (QUORVEL_WINEPREFIX picks another). Exits with the program's own exit code.
set -euo pipefail
export WINEPREFIX="${QUORVEL_WINEPREFIX:-${TMPDIR:-/tmp}/quorvel-wine-$(id -u)}"
export WINEDEBUG=-all
# No debugger: a crash ends the program at once instead of waiting for a debugger no one attends.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winedbg.exe=d"
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.quorvel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
