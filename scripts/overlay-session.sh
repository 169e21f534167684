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
