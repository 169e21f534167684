# Sourced by scripts/run.sh and tests/wine/app/measure.sh, which both start a match on a headless screen.

# windows_pid NAME_REGEX: the Linux process of a running Windows exe, the one whose command line starts with
# its name (or Windows path); fails when none runs.
windows_pid() {
  local p found=""
  for p in $(pgrep -f "$1"); do
    if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qE "^([^/ ][^ ]*)?$1"; then found=$p; fi
  done
  [ -n "$found" ] && echo "$found"
}
# ticks PID: the CPU time the process has used so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# run_in DIR EXE [ARGS...]: runs DIR/EXE with ARGS under Wine in the background; its process in $launched.
run_in() {
  local dir=$1 exe=$2 wine_run
  shift 2
  wine_run=$(realpath "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh")
  (cd "$dir" && exec "$wine_run" "$exe" "$@" >/dev/null 2>&1) &
  launched=$!
}

# first_window ARGS...: prints the first X window `xdotool search ARGS...` finds within a minute; fails if
# none shows.
first_window() {
  local id
  for _ in $(seq 1 240); do
    id=$(xdotool search "$@" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.25
  done
  return 1
}

# focus_window ID: gives the X window the focus, retrying for ten seconds while Wine maps it; never fails.
focus_window() {
  for _ in $(seq 1 40); do
    xdotool windowfocus "$1" 2>/dev/null && return 0
    sleep 0.25
  done
  return 0
}

# start_match DIR: runs DIR/QuorvelTimers.exe under Wine in the background (its process in $overlay), waits
# for the strip (its X window in $strip), gives it the X focus and presses F2. Returns 1 if no strip shows.
start_match() {
  run_in "$1" QuorvelTimers.exe
  overlay=$launched
  strip=$(first_window --name '^Quorvel Timers ') || return 1
  # Hotkeys reach the overlay while a Wine window has the X focus: give it to the strip and press F2.
  focus_window "$strip"
  xdotool key F2
}

# start_game DIR [ARGS...]: runs DIR/fake_game.exe under Wine in the background (its process in $game)
# with the given options (a scripted match; see fake_game.exe --help), waits for its window (X window in
# $game_x) and gives it the X focus, as a player's game has. Returns 1 if no window shows.
start_game() {
  local dir=$1
  shift
  run_in "$dir" fake_game.exe "$@"
  game=$launched
  game_x=$(first_window --name '^Halo: The Master Chief Collection$') || return 1
  focus_window "$game_x"
}

# start_hud DIR: runs DIR/QuorvelTimers.exe in its default HUD style (its process in $overlay) and waits
# until the HUD shows over the game (a visible X window titled exactly "Quorvel Timers"), then gives the
# game the focus back. Returns 1 if no HUD shows within a minute.
start_hud() {
  run_in "$1" QuorvelTimers.exe
  overlay=$launched
  first_window --onlyvisible --name '^Quorvel Timers$' >/dev/null || return 1
  [ -z "${game_x:-}" ] || xdotool windowfocus "$game_x" 2>/dev/null || true
}
