#!/usr/bin/env bash
# Measures QuorvelTimers.exe under Wine over a running match: measure.sh EXE [SECONDS] [FAKE_GAME].
# Starts it from a scratch folder on the current X display, lets it settle 5 s, then reports the Windows
# process's CPU time over SECONDS (60) as a percentage of one core, its resident memory at the end (which
# under Wine includes Wine's own libraries) and the exe's size. Run it under xvfb-run.
# Without FAKE_GAME: the style the settings give, the match started with F2. With FAKE_GAME (fake_game.exe):
# one fake game plays a match for the whole run, and the overlay is measured over it in the strip style
# (match started with F2) and then in the hud style (which syncs to the game's clock), one after the other.
set -euo pipefail
exe=$(realpath "$1") secs=${2:-60} game_exe=${3:+$(realpath "$3")}
here=$(dirname "$(realpath "$0")")
source "$here/../../../scripts/overlay-session.sh"
scratch=$(mktemp -d)
cp "$exe" "$scratch/QuorvelTimers.exe"
trap 'xdotool key F8 2>/dev/null || true; sleep 1; [ -z "${game:-}" ] || kill "$game" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# measure LABEL PID: CPU over $secs and resident memory at the end.
measure() {
  local label=$1 pid=$2 t0 t1 s0 s1 rss
  t0=$(ticks "$pid")
  s0=$(date +%s.%N)
  sleep "$secs"
  t1=$(ticks "$pid")
  s1=$(date +%s.%N)
  rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
  awk -v l="$label" -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$(getconf CLK_TCK)" -v rss="$rss" 'BEGIN {
    printf "%s: cpu %.3f %% of one core over %.1f s, resident memory %.1f MB\n", l, 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0, rss / 1024
  }'
}
quit_overlay() {
  xdotool key F8
  for _ in $(seq 1 60); do kill -0 "$overlay" 2>/dev/null || return 0; sleep 0.25; done
  echo "the overlay did not quit" >&2
  exit 1
}

if [ -z "$game_exe" ]; then
  start_match "$scratch" || { echo "no strip" >&2; exit 1; }
  sleep 5
  pid=$(windows_pid 'QuorvelTimers\.exe') || { echo "no overlay process" >&2; exit 1; }
  measure overlay "$pid"
else
  cp "$game_exe" "$scratch/fake_game.exe"
  start_game "$scratch" --script "load:narrows:4,clock:900" || { echo "no fake game" >&2; exit 1; }
  game_pid=$(windows_pid 'fake_game\.exe') || { echo "no fake game process" >&2; exit 1; }
  g0=$(ticks "$game_pid") gs0=$(date +%s.%N)
  printf '{"style": "strip"}' >"$scratch/overlay_config.json"
  start_match "$scratch" || { echo "no strip" >&2; exit 1; }
  xdotool windowfocus "$game_x" 2>/dev/null || true
  sleep 5
  measure "strip style" "$(windows_pid 'QuorvelTimers\.exe')"
  quit_overlay
  printf '{"style": "hud"}' >"$scratch/overlay_config.json"
  start_hud "$scratch" || { echo "no HUD" >&2; exit 1; }
  sleep 5
  measure "hud style" "$(windows_pid 'QuorvelTimers\.exe')"
  quit_overlay
  awk -v t0="$g0" -v t1="$(ticks "$game_pid")" -v s0="$gs0" -v s1="$(date +%s.%N)" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    printf "fake game: cpu %.3f %% of one core over %.1f s\n", 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0
  }'
fi
awk -v size="$(stat -c %s "$exe")" 'BEGIN { printf "exe size %.2f MB (%d bytes)\n", size / 1048576, size }'
