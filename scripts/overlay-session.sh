# Sourced by scripts/run.sh and tests/wine/app/measure.sh, which both start a match on a headless screen.
# start_match DIR: runs DIR/QuorvelTimers.exe under Wine in the background (its process in $overlay), waits
# for the strip (its X window in $strip), gives it the X focus and presses F2. Returns 1 if no strip shows.
start_match() {
  local dir=$1 wine_run
  wine_run=$(realpath "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh")
  (cd "$dir" && exec "$wine_run" QuorvelTimers.exe >/dev/null 2>&1) &
  overlay=$!
  strip=""
  for _ in $(seq 1 240); do
    strip=$(xdotool search --name '^Quorvel Timers ' 2>/dev/null | head -1 || true)
    [ -n "$strip" ] && break
    sleep 0.25
  done
  [ -n "$strip" ] || return 1
  # Hotkeys reach the overlay while a Wine window has the X focus: give it to the strip and press F2.
  for _ in $(seq 1 40); do xdotool windowfocus "$strip" 2>/dev/null && break; sleep 0.25; done
  xdotool key F2
}

# start_game DIR [ARGS...]: runs DIR/fake_game.exe under Wine in the background (its process in $game)
# with the given options (a scripted match; see fake_game.exe --help), waits for its window (X window in
# $game_x) and gives it the X focus, as a player's game has. Returns 1 if no window shows.
start_game() {
  local dir=$1 wine_run
  shift
  wine_run=$(realpath "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh")
  (cd "$dir" && exec "$wine_run" fake_game.exe "$@" >/dev/null 2>&1) &
  game=$!
  game_x=""
  for _ in $(seq 1 240); do
    game_x=$(xdotool search --name '^Halo: The Master Chief Collection$' 2>/dev/null | head -1 || true)
    [ -n "$game_x" ] && break
    sleep 0.25
  done
  [ -n "$game_x" ] || return 1
  for _ in $(seq 1 40); do xdotool windowfocus "$game_x" 2>/dev/null && break; sleep 0.25; done
}

# start_hud DIR: runs DIR/QuorvelTimers.exe in its default HUD style (its process in $overlay) and waits
# until the HUD shows over the game (a visible X window titled exactly "Quorvel Timers"), then gives the
# game the focus back. Returns 1 if no HUD shows within a minute.
start_hud() {
  local dir=$1 wine_run hud=""
  wine_run=$(realpath "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh")
  (cd "$dir" && exec "$wine_run" QuorvelTimers.exe >/dev/null 2>&1) &
  overlay=$!
  for _ in $(seq 1 240); do
    hud=$(xdotool search --onlyvisible --name '^Quorvel Timers$' 2>/dev/null | head -1 || true)
    [ -n "$hud" ] && break
    sleep 0.25
  done
  [ -n "$hud" ] || return 1
  [ -z "${game_x:-}" ] || xdotool windowfocus "$game_x" 2>/dev/null || true
}
