#!/usr/bin/env bash
# Measures QuorvelTimers.exe under Wine over a running match: measure.sh EXE [SECONDS]. Starts it from a
# scratch folder on the current X display, starts the clock (F2), waits 5 s to settle, then reports the
# Windows process's CPU time over SECONDS (60) as a percentage of one core, its resident memory at the end
# (which under Wine includes Wine's own libraries) and the exe's size. Run it under xvfb-run.
set -euo pipefail
exe=$(realpath "$1") secs=${2:-60}
here=$(dirname "$(realpath "$0")")
source "$here/../../../scripts/overlay-session.sh"
scratch=$(mktemp -d)
cp "$exe" "$scratch/QuorvelTimers.exe"
trap 'xdotool key F8 2>/dev/null || true; sleep 1; rm -rf "$scratch"' EXIT
start_match "$scratch" || { echo "no strip" >&2; exit 1; }
sleep 5
# The Windows process is the one whose command line starts with the exe's own name (or Windows path).
pid=""
for p in $(pgrep -f 'QuorvelTimers.exe'); do
  if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qE '^([^/ ][^ ]*)?QuorvelTimers\.exe'; then pid=$p; fi
done
[ -n "$pid" ] || { echo "no overlay process" >&2; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks)
s1=$(date +%s.%N)
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" -v rss="$rss" -v size="$(stat -c %s "$exe")" 'BEGIN {
  printf "cpu %.3f %% of one core over %.1f s\n", 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0
  printf "resident memory %.1f MB\n", rss / 1024
  printf "exe size %.2f MB (%d bytes)\n", size / 1048576, size
}'
