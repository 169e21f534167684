#!/usr/bin/env bash
# One end-to-end case of QuorvelTimers.exe under Wine: run_case.sh CASE EXE PROBE WINE_RUN.
# Runs the exe from a scratch folder (its settings and logs land there), polls the strip through the
# probe instead of sleeping for fixed times, and ends everything it started.
set -euo pipefail
case_name=$1
exe=$(realpath "$2") probe=$(realpath "$3") wine_run=$(realpath "$4")
# The settings window's cases also take settings_probe.exe and the native dashboard.
settings_probe=${5:+$(realpath "$5")} dashboard=${6:-}
: "${DISPLAY:?the Wine tests need an X display (run under xvfb-run)}"

# shellcheck source=SCRIPTDIR/../case_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../case_lib.sh"
scratch_exes=(QuorvelTimers.exe="$exe" strip_probe.exe="$probe")
[ -z "$settings_probe" ] || scratch_exes+=(settings_probe.exe="$settings_probe")
case_scratch "${scratch_exes[@]}"

report() {
  echo "--- strip:"
  probe face || true
  [ ! -f "$scratch/overlay_fault.log" ] || { echo "--- fault log:"; cat "$scratch/overlay_fault.log"; }
}
probe() { in_scratch strip_probe.exe "$@"; }

label() {
  local id vis colour rest
  probe face | while read -r id vis colour rest; do [ "$id" = "$1" ] && printf '%s\n' "$rest"; done || true
}
label_colour() { probe face | awk -v id="$1" '$1 == id { print $3 }'; }
label_visible() { probe face | awk -v id="$1" '$1 == id { print $2 }'; }
window_visible() { probe face | awk '$1 == "window" { print $6 }'; }
window_is() { [ "$(window_visible)" = "$1" ]; }
visible_is() { [ "$(label_visible "$1")" = "$2" ]; }
text_is() { [ "$(label "$1")" = "$2" ]; }
text_has() { label "$1" | grep -qF -- "$2"; }
text_not() { [ "$(label "$1")" != "$2" ]; }
colour_is() { [ "$(label_colour "$1")" = "$2" ]; }
exe_gone() { ! kill -0 "$overlay_pid" 2>/dev/null; }
menu_open() { probe menu | grep -q '^menu open'; }



# The settings windows: "window NAME x y w h visible iconic", "title …", then "id visible enabled colour
# text" for each control (field i: 1000+i, its help line 1100+i; message 1400; buttons 1401 Settings…,
# 1403 Minimise, 1404 Save; tabs 1301-1304; room panel heading 1409, channel buttons 1411-1414, labels
# 1421-1424; the learned data's note 1431 and forget button 1432).
sprobe() { in_scratch settings_probe.exe "$@"; }
settings_up() { sprobe show settings | grep -q '^window settings .* 1 0$'; }
win_state() { sprobe show "$1" | awk '$1 == "window" { print $7, $8 }'; }
ctl_line() { sprobe show "$1" | awk -v id="$2" '$1 == id'; }
ctl_text() { ctl_line "$1" "$2" | cut -d' ' -f5-; }
ctl_colour() { ctl_line "$1" "$2" | cut -d' ' -f4; }
ctl_enabled() { ctl_line "$1" "$2" | cut -d' ' -f3; }
ctl_is() { [ "$(ctl_text "$1" "$2")" = "$3" ]; }
ctl_has() { ctl_text "$1" "$2" | grep -qF -- "$3"; }
state_is() { [ "$(win_state "$1")" = "$2" ]; }
# Saves a picture of one window (its screen rectangle) when $2 names a file.
shoot_window() {
  [ -n "${2:-}" ] || return 0
  read -r _ _ x y w h _ <<<"$(sprobe show "$1" | awk '$1 == "window"')"
  sleep 1
  import -window root -crop "${w}x${h}+${x}+${y}" "$2"
}

# start_dashboard ARGS...: the native development dashboard on a free loopback port ($port), its output to
# $dashboard_out (default: dropped), once its health answers.
start_dashboard() {
  [ -x "$dashboard" ] || fail "no native dashboard at '$dashboard' (build the native-release preset)"
  port=$((20000 + RANDOM % 20000))
  "$dashboard" --port "$port" "$@" >"${dashboard_out:-/dev/null}" 2>/dev/null &
  pids+=($!)
  wait_for 20 curl -fs "http://127.0.0.1:$port/healthz" -o /dev/null || fail "the dashboard did not start"
}

case "$case_name" in
  defaults)
    # No settings file: the defaults are written beside the exe, the fault log gets its header, and the
    # strip, hidden in the default hud style, holds the map and a full clock with the powerups' hint in
    # the status line.
    write_config '' && rm -f "$scratch/overlay_config.json"
    start_strip
    wait_for 20 test -s "$scratch/overlay_config.json" || fail "no settings file written"
    grep -q '"hotkey_start": "F2"' "$scratch/overlay_config.json" || fail "settings file lacks the defaults"
    # The header names the DPI awareness granted: per monitor, from the manifest or the fallback calls.
    grep -qE '===== .* started .* pid=[0-9]+ dpi=per-monitor(-v2)? =====' "$scratch/overlay_fault.log" ||
      fail "fault log has no start header naming per-monitor DPI awareness"
    wait_for 20 text_is 101 "THE PIT" || fail "map label"
    text_is 102 "15:00" || fail "clock label"
    colour_is 102 "#ffffff" || fail "clock colour"
    text_is 110 "SNIPER" && colour_is 110 "#00e5ff" || fail "first column name"
    text_is 117 "0:15" && colour_is 117 "#f59e0b" || fail "third column value"
    text_is 116 "CUSTOM" || fail "third column"
    text_has 103 "DPAD_RIGHT powerup   F2 start   F5 map" || fail "status hints"
    probe face | grep -q '^title Quorvel Timers ' || fail "window title"
    grep -q '"style": "hud"' "$scratch/overlay_config.json" || fail "the default style is not hud"
    window_is 0 || fail "the strip is shown in the default hud style"
    ;;
  keys)
    write_config '{"map": "pit", "position": "top-left", "style": "strip"}'
    start_strip
    open_focus_window
    focus_key F2
    wait_for 20 text_not 102 "15:00" || fail "F2 did not start the clock"
    first=$(label 102)
    wait_for 20 text_not 102 "$first" || fail "the clock does not move"
    focus_key F4
    wait_for 20 window_is 0 \
      || fail "F4 did not hide the strip"
    focus_key F4
    wait_for 20 window_is 1 \
      || fail "F4 did not show the strip again"
    # The arming lasts 3 s: a watcher inside Wine, started before the key, sees it however slow the
    # machine is. The second press follows at once; should it still land late it only arms again, so a
    # third press is allowed.
    (cd "$scratch" && exec "$wine_run" strip_probe.exe wait 103 "PRESS F5 AGAIN TO CHANGE MAP" "#f59e0b" 30 \
      >"$scratch/armed.txt" 2>/dev/null) &
    watcher=$!
    pids+=($watcher)
    wait_for 30 grep -q watching "$scratch/armed.txt" || fail "the watcher did not start"
    focus_key F5
    wait "$watcher" || fail "F5 mid-match did not arm (amber PRESS F5 AGAIN TO CHANGE MAP)"
    focus_key F5
    text_is 101 "CONSTRUCT" || wait_for 5 text_is 101 "CONSTRUCT" || { focus_key F5; wait_for 20 text_is 101 "CONSTRUCT"; } ||
      fail "pressing F5 again did not change the map"
    wait_for 20 text_is 102 "15:00" || fail "the map change did not reset the clock"
    focus_key F5
    wait_for 20 text_is 101 "NARROWS" || fail "idle F5 did not step the map"
    wait_for 20 visible_is 116 0 \
      || fail "third column still shown on a two-item map"
    focus_key F8
    wait_for 30 exe_gone || fail "F8 did not quit"
    ;;
  second_copy)
    write_config '{"style": "strip"}'
    start_strip
    spawn QuorvelTimers.exe
    second=$spawned
    wait_for 30 bash -c "cd '$scratch' && '$wine_run' strip_probe.exe dialog 2>/dev/null | tr -d '\r' > dialog.txt; grep -q '^text ' dialog.txt" \
      || fail "no message box from the second copy"
    grep -qF "text The overlay is already running." "$scratch/dialog.txt" || fail "message text: $(cat "$scratch/dialog.txt")"
    grep -qF "Press F7 to open its settings, or F8 to quit it." "$scratch/dialog.txt" || fail "second sentence"
    second_gone() { ! kill -0 "$second" 2>/dev/null; }
    wait_for 30 second_gone || fail "the second copy did not exit"
    strip_up || fail "the first copy is gone"
    text_is 102 "15:00" || fail "the first copy stopped working"
    ;;
  bad_pad)
    write_config '{"gamepad_map": "LT+A", "gamepad_powerup": "DPAD_RIGHT", "sound": 42, "scale": "big", "background": "none", "style": "strip"}'
    start_strip
    wait_for 20 text_has 103 "BAD PAD BIND: map (LT+A)" || fail "no BAD PAD BIND fault"
    colour_is 103 "#f59e0b" || fail "fault not amber"
    ;;
  hotkey_in_use)
    write_config '{"style": "strip"}'
    (cd "$scratch" && exec "$wine_run" strip_probe.exe hold F3 170 >"$scratch/hold.txt" 2>/dev/null) &
    pids+=($!)
    wait_for 30 grep -q held "$scratch/hold.txt" || fail "the probe could not take F3"
    start_strip
    wait_for 20 text_has 103 "HOTKEY IN USE: reset (F3: in use)" || fail "no HOTKEY IN USE fault"
    ;;
  drag)
    # Dragging the strip with the mouse moves it and saves its corner as a custom position.
    write_config '{"position": "top-left", "style": "strip"}'
    start_strip
    drag_strip_held
    xdotool mouseup 1
    moved() { [ "$(probe face | awk '$1 == "window" { print $2 "," $3 }')" = "$((x + 300)),$((y + 200))" ]; }
    wait_for 20 moved || fail "the strip did not follow the mouse: $(probe face | head -1)"
    wait_for 20 grep -q '"position": "custom"' "$scratch/overlay_config.json" || fail "no custom position saved"
    grep -Eq "\"x\": $((x + 300))([^0-9]|\$)" "$scratch/overlay_config.json" || fail "x not saved: $(grep '"x"' "$scratch/overlay_config.json")"
    grep -Eq "\"y\": $((y + 200))([^0-9]|\$)" "$scratch/overlay_config.json" || fail "y not saved: $(grep '"y"' "$scratch/overlay_config.json")"
    ;;
  menu)
    # The right-click menu: "Hide" hides the strip, and once it is shown again "Quit overlay" ends the run.
    write_config '{"position": "top-left", "style": "strip"}'
    start_strip
    # The settings window opens by itself shortly after start; a menu it lands in the middle of is cut off.
    wait_for 20 xdotool search --name 'Settings$' >/dev/null || fail "the settings window did not open"
    open_menu() {
      read -r _ x y _ <<<"$(probe face | awk '$1 == "window"')"
      xdotool mousemove $((x + 12)) $((y + 8)) click 3
      wait_for 20 menu_open || fail "no menu after a right-click"
    }
    open_menu
    [ -n "${QUORVEL_MENU_SHOT:-}" ] && import -window root "$QUORVEL_MENU_SHOT"
    xdotool key Down Down Return  # Settings..., Hide
    wait_for 20 window_is 0 || fail "Hide in the menu did not hide the strip"
    open_focus_window
    focus_key F4
    wait_for 20 window_is 1 || fail "F4 did not show the strip again"
    open_menu
    # The keyboard now belongs to the focus window, so the last entry, "Quit overlay", is clicked just
    # above the menu's bottom edge, whatever entries come before it.
    read -r _ _ left _ _ bottom <<<"$(probe menu)"
    xdotool mousemove $((left + 40)) $((bottom - 10)) sleep 0.3 click 1
    wait_for 30 exe_gone || fail "Quit overlay did not end the run"
    ;;
  unwritable)
    # Nothing can be written beside the exe (each file it writes there is a folder, which fails even for
    # root, unlike a read-only folder): no settings file, no logs, no message, and the overlay runs. With
    # no file to read the style is the default hud, so only the hidden strip's labels are checked.
    mkdir "$scratch/overlay_config.json" "$scratch/overlay_fault.log" "$scratch/overlay_error.log"
    start_strip
    wait_for 20 text_is 101 "THE PIT" || fail "map label"
    text_is 102 "15:00" || fail "clock label"
    open_focus_window
    focus_key F2
    wait_for 20 text_not 102 "15:00" || fail "F2 did not start the clock"
    dialog=$(probe dialog || true)
    [ "$dialog" = "no dialog" ] || fail "a message box appeared: $dialog"
    focus_key F8
    wait_for 30 exe_gone || fail "F8 did not quit"
    for f in overlay_config.json overlay_fault.log overlay_error.log; do
      [ -d "$scratch/$f" ] && [ -z "$(ls -A "$scratch/$f")" ] || fail "$f was touched"
    done
    leftovers=$(cd "$scratch" && ls | grep -v -e '^overlay_config.json$' -e '^overlay_fault.log$' -e '^overlay_error.log$' \
      -e '^QuorvelTimers.exe$' -e '^strip_probe.exe$' || true)
    [ -z "$leftovers" ] || fail "files left beside the exe: $leftovers"
    ;;
  settings_opens)
    # The window opens by itself with the file's values (text outside ASCII included); the Options window
    # opens with "Settings…" and keeps what was typed while hidden; Enter saves, in UTF-8 round trip.
    # "Forget learned data" removes the learned folder, says so beside it and is then disabled.
    write_config '{"name": "Zo\u00eb \u5c0f\u660e", "room": "", "scale": 1.0, "position": "top-left"}'
    mkdir -p "$scratch/overlay_learned/maps" && echo kept >"$scratch/overlay_learned/maps/notes.txt"
    start_strip
    wait_for 30 settings_up || fail "the settings window did not open by itself"
    sprobe show settings | grep -q '^title Quorvel Timer Overlay .* — Settings$' || fail "settings title"
    ctl_is settings 1000 "Zoë 小明" || fail "name field: $(ctl_text settings 1000)"
    ctl_is settings 1002 "1" || fail "channel field"
    ctl_is options 1007 "1.0" || fail "size field: $(ctl_text options 1007)"
    ctl_is options 1014 "F2" || fail "start key field"
    state_is options "0 0" || fail "the Options window is shown at start"
    [ "$(ctl_enabled settings 1432)" = "1" ] || fail "forget button with a learned folder: $(ctl_line settings 1432)"
    shoot_window settings "${QUORVEL_SETTINGS_SHOT:-}"
    sprobe click 1432
    wait_for 20 test ! -e "$scratch/overlay_learned" || fail "Forget learned data left the learned folder"
    wait_for 20 ctl_is settings 1431 "Learned data forgotten." || fail "forget note: $(ctl_line settings 1431)"
    forget_off() { [ "$(ctl_enabled settings 1432)" = "0" ]; }
    wait_for 20 forget_off || fail "forget button with nothing learned: $(ctl_line settings 1432)"
    sprobe click 1401
    wait_for 20 state_is options "1 0" || fail "Settings… did not show the Options window"
    sprobe set 1017 "F6"
    sprobe close options
    wait_for 20 state_is options "0 0" || fail "the Options window's close box did not hide it"
    sprobe click 1401
    wait_for 20 state_is options "1 0" || fail "Settings… did not show the Options window again"
    ctl_is options 1017 "F6" || fail "typed text lost while hidden: $(ctl_text options 1017)"
    sprobe set 1000 "小明 2"
    sprobe key 1000 Return
    wait_for 20 ctl_is settings 1400 "Saved." || fail "Enter did not save: $(ctl_text settings 1400)"
    grep -qF '"name": "\u5c0f\u660e 2"' "$scratch/overlay_config.json" || fail "name not saved: $(grep name "$scratch/overlay_config.json")"
    grep -qF '"hotkey_map": "F6"' "$scratch/overlay_config.json" || fail "map key not saved"
    ;;
  settings_errors)
    # A bad key and a duplicate pad binding: both help lines, "Check the Controls tab.", the Controls
    # page, the file untouched; fixed, the save writes the file and shows "Saved.".
    write_config '{"position": "top-left"}'
    start_strip
    wait_for 30 settings_up || fail "no settings window"
    cp "$scratch/overlay_config.json" "$scratch/before.json"
    sprobe set 1016 "F99"
    sprobe set 1022 "DPAD_RIGHT"
    sprobe click 1404
    wait_for 20 ctl_is settings 1400 "Check the Controls tab." || fail "message: $(ctl_text settings 1400)"
    [ "$(ctl_colour settings 1400)" = "#f59e0b" ] || fail "message not amber"
    ctl_is options 1116 "not a key we recognise" && [ "$(ctl_colour options 1116)" = "#f59e0b" ] ||
      fail "hotkey_hide help: $(ctl_line options 1116)"
    ctl_is options 1122 "same as powerup" && [ "$(ctl_colour options 1122)" = "#f59e0b" ] ||
      fail "gamepad_reset help: $(ctl_line options 1122)"
    [ "$(ctl_colour options 1303)" = "#e8ff00" ] || fail "the notebook does not show Controls"
    ctl_line options 1016 | grep -q '^1016 1 ' || fail "the Controls page is not shown"
    state_is options "0 0" || fail "the Options window was shown by the failed save"
    cmp -s "$scratch/before.json" "$scratch/overlay_config.json" || fail "the settings file was written"
    sprobe click 1401
    wait_for 20 state_is options "1 0" || fail "no Options window"
    shoot_window options "${QUORVEL_SETTINGS_ERROR_SHOT:-}"
    sprobe set 1016 "F4"
    sprobe set 1022 ""
    sprobe set 1000 "Ana"
    sprobe click 1404
    wait_for 20 ctl_is settings 1400 "Saved." || fail "no Saved.: $(ctl_text settings 1400)"
    [ "$(ctl_colour settings 1400)" = "#22c55e" ] || fail "Saved. not green"
    ctl_is options 1116 "" && [ "$(ctl_colour options 1116)" = "#444460" ] || fail "help line not restored"
    ctl_is options 1122 "" || fail "pad help line not restored"
    grep -qF '"name": "Ana"' "$scratch/overlay_config.json" || fail "the fixed save wrote nothing"
    wait_for 20 ctl_is settings 1400 "" || fail "Saved. did not go away"
    ;;
  settings_hotkeys)
    # New hotkeys act at once and the old ones no longer do; F7 and F8 still work after a save.
    write_config '{"position": "top-left"}'
    start_strip
    wait_for 30 settings_up || fail "no settings window"
    sprobe set 1014 "F6"
    sprobe click 1404
    wait_for 20 ctl_is settings 1400 "Saved." || fail "no Saved."
    open_focus_window
    focus_key F2
    sleep 2
    text_is 102 "15:00" || fail "the old start key still acts"
    focus_key F6
    wait_for 20 text_not 102 "15:00" || fail "the new start key does nothing"
    sprobe click 1403
    wait_for 20 state_is settings "1 1" || fail "Minimise did not minimise: $(win_state settings)"
    focus_key F7
    wait_for 20 state_is settings "1 0" || fail "F7 did not bring the settings window back: $(win_state settings)"
    focus_key F8
    wait_for 30 exe_gone || fail "F8 did not quit after a save"
    ;;
  settings_room)
    # With a dashboard on loopback holding a roster: names per channel, a full channel disabled, and
    # joining channel 2 moves the overlay there (the dashboard's roster and the settings file say so).
    start_dashboard
    url="http://127.0.0.1:$port/api/timer-sync/squad"
    (
      while true; do
        for who in Ann:2 Bob:2 Cy:3 Di:3 Ed:3 Flo:3; do
          curl -fs "$url?by=p${who%%:*}&name=${who%%:*}&ch=${who##*:}" -o /dev/null || true
        done
        sleep 1
      done
    ) &
    pids+=($!)
    write_config "{\"dashboard_url\": \"http://127.0.0.1:$port\", \"room\": \"SQUAD\", \"name\": \"Zed\", \"position\": \"top-left\"}"
    start_strip
    wait_for 30 settings_up || fail "no settings window"
    wait_for 30 ctl_has settings 1409 "Room SQUAD   connected" || fail "panel heading: $(ctl_text settings 1409)"
    wait_for 20 ctl_is settings 1422 "[2/4] Ann, Bob" || fail "channel 2: $(ctl_line settings 1422)"
    ctl_is settings 1423 "[4/4] FULL   Cy, Di, Ed, Flo" && [ "$(ctl_colour settings 1423)" = "#f59e0b" ] ||
      fail "channel 3: $(ctl_line settings 1423)"
    [ "$(ctl_enabled settings 1413)" = "0" ] || fail "the full channel's button is enabled"
    ctl_is settings 1421 "[1/4] Zed" || fail "channel 1: $(ctl_line settings 1421)"
    ctl_is settings 1411 "Channel 1  *" && [ "$(ctl_colour settings 1411)" = "#00e5ff" ] || fail "own channel button"
    shoot_window settings "${QUORVEL_SETTINGS_ROOM_SHOT:-}"
    sprobe click 1413
    sprobe click 1412
    wait_for 20 grep -q '"channel": 2' "$scratch/overlay_config.json" || fail "the settings file does not hold channel 2"
    wait_for 20 bash -c "curl -fs '$url' | grep -Eq '\"ch\":2,\"name\":\"Zed\"|\"name\":\"Zed\",\"ch\":2'" ||
      fail "the dashboard's roster: $(curl -fs "$url")"
    wait_for 20 ctl_is settings 1422 "[3/4] Ann, Bob, Zed" || fail "panel after the join: $(ctl_line settings 1422)"
    ;;
  settings_close)
    # Escape and Minimise only minimise; the close box ends the program.
    start_strip
    wait_for 30 settings_up || fail "no settings window"
    sprobe key 1000 Escape
    wait_for 20 state_is settings "1 1" || fail "Escape did not minimise: $(win_state settings)"
    strip_up || fail "Escape ended the overlay"
    sprobe close settings
    wait_for 30 exe_gone || fail "the close box did not end the program"
    ;;
  version_*)
    # The version check against the dashboard on loopback: its one answer a run (the next comes an hour
    # later) is the served version or, in the hostile cases, a file served as it is. The dashboard's
    # access log says when the answer went out; two room polls after it (one a second) say the overlay
    # has gone on since, which is when "nothing shows" can be told.
    served=1.8.39
    answer=()
    case "$case_name" in
      version_newer) served=1.8.40 ;;
      version_same) ;;
      # Members of the wrong type beside it: a version that is a list or an object is refused the same
      # way, which the unit tests hold.
      version_hostile_link) printf '%s' '{"version": "javascript:alert(1)", "download": {"url": ["javascript:alert(1)"]}, "notes": 12}' >"$scratch/answer.json" ;;
      version_hostile_huge) { printf '{"version": "'; head -c 900000 /dev/zero | tr '\0' 9; printf '"}'; } >"$scratch/answer.json" ;;
      *) fail "unknown case" ;;
    esac
    [ ! -f "$scratch/answer.json" ] || answer=(--version-answer "$scratch/answer.json")
    dashboard_out="$scratch/access.log" start_dashboard --serve-version "$served" "${answer[@]}" --access-log
    # A browser that only notes the address it was asked to open.
    mkdir "$scratch/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/browser.txt"\n' "$scratch" >"$scratch/bin/xdg-open"
    chmod +x "$scratch/bin/xdg-open"
    export PATH="$scratch/bin:$PATH"
    write_config "{\"dashboard_url\": \"http://127.0.0.1:$port/\", \"room\": \"VCHECK\", \"position\": \"top-left\", \"style\": \"strip\"}"
    start_strip
    answered() { grep -q '"route":"version"' "$scratch/access.log"; }
    polled_since() { sed -n '/"route":"version"/,$p' "$scratch/access.log" | grep -c '"route":"poll"' | grep -q '^[2-9]'; }
    wait_for 30 answered || fail "the overlay never asked for the version"
    wait_for 30 polled_since || fail "no room polls after the version answer"
    version_errors() { cat "$scratch/overlay_error.log" 2>/dev/null | grep -c 'version check' || true; }
    # The menu: the settings window opens by itself shortly after start, and a menu it lands in the middle
    # of is cut off, so it is waited for first.
    wait_for 20 xdotool search --name 'Settings$' >/dev/null || fail "the settings window did not open"
    open_menu() {
      read -r _ x y _ <<<"$(probe face | awk '$1 == "window"')"
      xdotool mousemove $((x + 12)) $((y + 8)) click 3
      wait_for 20 menu_open || fail "no menu after a right-click"
    }
    if [ "$case_name" = version_newer ]; then
      wait_for 20 text_has 103 "v1.8.40 available (you have v1.8.39) — right-click to download" ||
        fail "no update in the status line: $(label 103)"
      # The first entry downloads: the browser is handed the dashboard's link with the room.
      open_menu
      xdotool key Down Return
      wait_for 30 grep -qF "http://127.0.0.1:$port/api/overlay/download?room=VCHECK" "$scratch/browser.txt" ||
        fail "the menu's first entry opened no download link: $(cat "$scratch/browser.txt" 2>/dev/null)"
      [ "$(version_errors)" = 0 ] || fail "the error log speaks of the version check: $(cat "$scratch/overlay_error.log")"
    else
      ! text_has 103 "available" || fail "an update is shown: $(label 103)"
      # No download entry: the second entry is Hide (after Settings…).
      open_menu
      xdotool key Down Down Return
      wait_for 20 window_is 0 || fail "the menu's second entry is not Hide"
      [ ! -e "$scratch/browser.txt" ] || fail "a browser was opened: $(cat "$scratch/browser.txt")"
      if [ "$case_name" = version_same ]; then
        [ "$(version_errors)" = 0 ] || fail "the error log speaks of the version check"
      else
        [ "$(version_errors)" = 1 ] || fail "not one entry about the refused answer: $(cat "$scratch/overlay_error.log" 2>/dev/null)"
        [ "$(grep -c '^--- ' "$scratch/overlay_error.log")" = 1 ] || fail "other entries in the error log: $(cat "$scratch/overlay_error.log")"
        ! grep -q 'alert\|999999' "$scratch/overlay_error.log" || fail "the server's text reached the log"
      fi
    fi
    ;;
  pad)
    # The test build's pad: absent until pad.txt exists, then holding the buttons named in it. A bad bind
    # shows its fault and the others still work; a press starts the clock, a hold past two seconds fires
    # once (the clock keeps running instead of being paused again), and a combination completed in two
    # steps resets it; pressed again after a release, a binding fires again.
    write_config '{"style": "strip", "position": "top-left", "gamepad_start": "A", "gamepad_reset": "lb + b", "gamepad_map": "LT+A"}'
    pad() { printf '%s' "$1" >"$scratch/pad.new" && mv "$scratch/pad.new" "$scratch/pad.txt"; }
    clock_secs() { label 102 | awk -F: 'NF == 2 { print $1 * 60 + $2 }'; }
    clock_at_most() { local s; s=$(clock_secs); [ -n "$s" ] && [ "$s" -le "$1" ]; }
    start_strip
    wait_for 20 text_has 103 "BAD PAD BIND: map (LT+A)" || fail "no BAD PAD BIND fault: $(label 103)"
    text_has 103 "no pad" || fail "a pad before there is one: $(label 103)"
    pad ""
    wait_for 20 text_has 103 "pad ok" || fail "the pad was not seen: $(label 103)"
    text_is 102 "15:00" || fail "the clock moved before any press"
    pad "A"
    wait_for 20 text_not 102 "15:00" || fail "pressing A did not start the clock"
    wait_for 30 clock_at_most 896 || fail "the clock stopped while A was held: $(label 102)"
    held=$(label 102)
    wait_for 20 text_not 102 "$held" || fail "holding A past two seconds paused the clock"
    pad ""
    pad "LB"
    wait_for 20 text_not 102 "$(label 102)" || fail "the clock stopped when LB went down alone"
    pad "LB+B"
    wait_for 20 text_is 102 "15:00" || fail "LB then B did not reset: $(label 102)"
    pad ""
    pad "A"
    wait_for 20 text_not 102 "15:00" || fail "A pressed again did not start the clock again"
    ;;
  announcer)
    # A scripted timer run: the room puts the match 709 s in on The Pit, and the test build writes what it
    # would play to sounds.txt, each sound with the wall-clock time it began. What is heard must be the
    # timer model's events from then on, each once, at its game second, and nothing once F8 has quit.
    start_dashboard
    url="http://127.0.0.1:$port/api/timer-sync/CALLOUTS"
    write_config "{\"dashboard_url\": \"http://127.0.0.1:$port\", \"room\": \"CALLOUTS\", \"map\": \"pit\", \"style\": \"strip\", \"position\": \"top-left\"}"
    start_strip
    wait_for 30 text_has 103 "CALLOUTS" || fail "not in the room: $(label 103)"
    text_is 102 "15:00" || fail "the clock moved before the room's state"
    start_game=709
    published_ms=$(date +%s%3N)
    curl -fs -X POST -H 'Content-Type: application/json' "$url" -o /dev/null \
      -d "{\"by\": \"script\", \"name\": \"script\", \"ch\": 1, \"map\": \"pit\", \"running\": true, \"ended\": false, \"elapsed\": $start_game, \"items\": []}" ||
      fail "the room did not take the state"
    # The Pit's rockets come every 183 s from the start and its custom powerup every 120 s from 15 s;
    # each is warned 20 s before. The rockets are spoken, the powerup is silent and gets tones.
    expected='712 speak ROCKETS in 20
715 beep 494 70
732 speak ROCKETS up
735 beep 587 70
735 beep 740 95'
    sounds() { grep -v ' voice ' "$scratch/sounds.txt" 2>/dev/null || true; }
    all_heard() { [ "$(sounds | wc -l)" -ge 5 ]; }
    wait_for 90 all_heard || fail "not every sound came: $(cat "$scratch/sounds.txt" 2>/dev/null)"
    open_focus_window
    quit_ms=$(date +%s%3N)
    focus_key F8
    wait_for 30 exe_gone || fail "F8 did not quit"
    heard=$(sounds | cut -d' ' -f2-)
    [ "$heard" = "$(cut -d' ' -f2- <<<"$expected")" ] || fail "heard: $(cat "$scratch/sounds.txt")"
    [ "$(grep -c ' voice 2$' "$scratch/sounds.txt")" = 1 ] || fail "the voice was not made once, at rate 2: $(cat "$scratch/sounds.txt")"
    # Each sound at its game second: not before it (the adopted clock is exact to well under a second),
    # and within a few seconds after, however loaded the machine.
    paste -d' ' <(cut -d' ' -f1 <<<"$expected") <(sounds | cut -d' ' -f1) |
      while read -r due at; do
        game_ms=$((start_game * 1000 + at - published_ms))
        ((game_ms >= due * 1000 - 1000 && game_ms <= due * 1000 + 4000)) ||
          { echo "FAIL ($case_name): a sound due at $due s came at $game_ms ms of the match" >&2; exit 1; }
      done || fail "a sound off its second: $(cat "$scratch/sounds.txt")"
    last_ms=$(tail -n 1 "$scratch/sounds.txt" | cut -d' ' -f1)
    ((last_ms < quit_ms)) || fail "a sound after F8: $(cat "$scratch/sounds.txt")"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
