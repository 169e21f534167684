#!/usr/bin/env bash
# One end-to-end case of what real Windows does and Wine forgives:
# ready_case.sh CASE EXE STRIP_PROBE READY_HELPER WINE_RUN.
#   hung_dashboard   the dashboard accepts and never answers: F8 still ends the overlay at once, and a
#                    copy started as soon as its strip is gone runs (it is not told that one already does)
#   offscreen_strip  a custom position saved on a monitor that is gone ("x": 10000): the strip is on screen
#   held_settings    another program holds the settings file open without delete sharing while a drag
#                    saves it: the save still lands
set -euo pipefail
case_name=$1
exe=$(realpath "$2") probe=$(realpath "$3") helper=$(realpath "$4") wine_run=$(realpath "$5")
: "${DISPLAY:?the Wine tests need an X display (run under xvfb-run)}"

# shellcheck source=SCRIPTDIR/../case_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../case_lib.sh"
case_scratch QuorvelTimers.exe="$exe" strip_probe.exe="$probe" ready_helper.exe="$helper"

report() {
  echo "--- strip:"
  probe face || true
  for f in overlay_config.json overlay_fault.log overlay_error.log; do
    [ ! -f "$scratch/$f" ] || { echo "--- $f:"; cat "$scratch/$f"; echo; }
  done
}
probe() { in_scratch strip_probe.exe "$@"; }
strip_gone() { ! probe face >/dev/null 2>&1; }
exe_gone() { ! kill -0 "$overlay_pid" 2>/dev/null; }
window_line() { probe face | awk '$1 == "window"'; }
now() { date +%s.%N; }


case "$case_name" in
  hung_dashboard)
    (cd "$scratch" && exec "$wine_run" ready_helper.exe listen >"$scratch/listen.txt" 2>/dev/null) &
    pids+=($!)
    wait_for 30 grep -q '^listening ' "$scratch/listen.txt" || fail "the hung dashboard did not start"
    port=$(awk '$1 == "listening" { print $2 }' "$scratch/listen.txt" | tr -d '\r')
    write_config "{\"dashboard_url\": \"http://127.0.0.1:$port\", \"room\": \"SQUAD\", \"style\": \"strip\", \"position\": \"top-left\"}"
    start_strip
    # Polls are waiting on the dashboard: the first still unanswered when the next falls due.
    wait_for 30 grep -q '^accepted 2' "$scratch/listen.txt" || fail "the overlay never polled the dashboard twice"
    open_focus_window
    pressed=$(now)
    focus_key F8
    wait_for 30 strip_gone || fail "F8 did not close the strip"
    # The player sees the overlay gone and starts it again at once: it must not say it is already running.
    first_pid=$overlay_pid
    spawn QuorvelTimers.exe
    overlay_pid=$spawned
    ended=""
    for _ in $(seq 1 400); do
      if ! kill -0 "$first_pid" 2>/dev/null; then ended=$(now); break; fi
      sleep 0.05
    done
    [ -n "$ended" ] || fail "the first overlay never ended"
    echo "F8 to the end of the process: $(awk -v a="$ended" -v b="$pressed" 'BEGIN { printf "%.2f", a - b }') s (the dashboard never answers)"
    wait_for 60 strip_up || fail "the second start has no strip"
    dialog=$(probe dialog || true)
    [ "$dialog" = "no dialog" ] || fail "the second start was told: $dialog"
    exe_gone && fail "the second start ended"
    ;;
  offscreen_strip)
    write_config '{"style": "strip", "position": "custom", "x": 10000, "y": 40}'
    start_strip
    on_screen() {
      read -r _ x y w h _ <<<"$(window_line)"
      ((x >= 0 && y >= 0 && x + w <= 2560 && y + h <= 1440))
    }
    wait_for 20 on_screen || fail "the strip is off screen: $(window_line)"
    # What X shows agrees with what Windows says.
    id=$(x_window '^Quorvel Timers ' 20) || fail "no X window for the strip"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    ((X >= 0 && X + WIDTH <= 2560)) || fail "the X window is at $X,$Y ${WIDTH}x$HEIGHT"
    # The saved place stays, for the day that monitor is back.
    grep -Eq '"x": 10000([^0-9]|$)' "$scratch/overlay_config.json" || fail "the saved x was rewritten"
    ;;
  held_settings)
    write_config '{"position": "top-left", "style": "strip"}'
    start_strip
    drag_strip_held
    # A scanner opens the file as the drag ends, and lets go 0.8 s later.
    (cd "$scratch" && exec "$wine_run" ready_helper.exe hold overlay_config.json 800 >"$scratch/hold.txt" 2>/dev/null) &
    pids+=($!)
    wait_for 30 grep -q '^held' "$scratch/hold.txt" || fail "could not hold the settings file: $(cat "$scratch/hold.txt")"
    xdotool mouseup 1
    wait_for 20 grep -q '^released' "$scratch/hold.txt" || fail "the holder did not let go"
    grep -q '"position": "custom"' "$scratch/overlay_config.json" || wait_for 20 grep -q '"position": "custom"' "$scratch/overlay_config.json" ||
      fail "the save did not land"
    grep -Eq "\"x\": $((x + 300))([^0-9]|\$)" "$scratch/overlay_config.json" || fail "x not saved"
    grep -Eq "\"y\": $((y + 200))([^0-9]|\$)" "$scratch/overlay_config.json" || fail "y not saved"
    [ ! -e "$scratch/overlay_config.json.tmp" ] || fail "the temporary copy was left behind"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
