#!/usr/bin/env bash
# One end-to-end case of the HUD style under Wine:
# hud_case.sh CASE EXE FAKE_GAME HUD_PROBE STRIP_PROBE WINE_RUN [SETTINGS_PROBE].
# Runs the exe and the fake game from a scratch folder, polls what they show instead of sleeping for fixed
# times, and ends everything it started. What a player sees is read back three ways: the layered windows'
# rectangles (hud_probe windows) against where the composers put them over the game (hud_probe expect),
# the model through the hidden strip's labels (strip_probe face), and the game's own record of its clock,
# clicks and focus (its state file).
set -euo pipefail
case_name=$1
exe=$(realpath "$2") game_exe=$(realpath "$3") hud_probe_exe=$(realpath "$4") strip_probe_exe=$(realpath "$5")
wine_run=$(realpath "$6")
# The clock-learning case presses the settings window's button through settings_probe.exe.
settings_probe_exe=${7:+$(realpath "$7")}
# The first-match case's clock is drawn in this font's digits, which the shipped glyphs were not made from.
clock_font=${QUORVEL_CLOCK_FONT:-/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf}
: "${DISPLAY:?the Wine tests need an X display (run under xvfb-run)}"

# shellcheck source=SCRIPTDIR/../case_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../case_lib.sh"
scratch_exes=(QuorvelTimers.exe="$exe" fake_game.exe="$game_exe" hud_probe.exe="$hud_probe_exe"
  strip_probe.exe="$strip_probe_exe")
[ -z "$settings_probe_exe" ] || scratch_exes+=(settings_probe.exe="$settings_probe_exe")
case_scratch "${scratch_exes[@]}"

report() {
  echo "--- layered windows:"
  in_scratch hud_probe.exe windows || true
  echo "--- expected:"
  in_scratch hud_probe.exe expect "${map:-pit}" "${mode:-running}" || true
  echo "--- strip:"
  in_scratch strip_probe.exe face || true
  [ ! -f "$scratch/game.txt" ] || { echo "--- game:"; cat "$scratch/game.txt"; }
  [ ! -d "$scratch/overlay_learned" ] || { echo "--- learned:"; (cd "$scratch" && find overlay_learned -type f); }
  [ ! -s "$scratch/learning_notes.txt" ] || { echo "--- learning notes seen:"; awk '!seen[$0]++' "$scratch/learning_notes.txt"; }
  for log in overlay_fault.log overlay_error.log; do
    [ ! -s "$scratch/$log" ] || { echo "--- $log:"; tail -20 "$scratch/$log"; }
  done
}

# ---- the overlay ----------------------------------------------------------------------------------
label() { in_scratch strip_probe.exe face | awk -v id="$1" '$1 == id { $1 = $2 = $3 = ""; sub(/^ +/, ""); print }'; }
text_is() { [ "$(label "$1")" = "$2" ]; }
exe_gone() { ! kill -0 "$overlay_pid" 2>/dev/null; }
layered_up() { in_scratch hud_probe.exe windows | grep -q '^layered '; }
start_overlay() {
  spawn QuorvelTimers.exe
  overlay_pid=$spawned
  wait_for 60 layered_up || fail "no layered window: the HUD style did not start"
  # The settings window opens shortly after every start and takes the focus; the game, started after
  # it, then has the focus for the rest of the run as when a player starts the overlay before playing.
  wait_for 10 bash -c 'xdotool search --onlyvisible --name "^Quorvel Timer Overlay .* Settings$" >/dev/null' || true
}
# Seconds of an "m:ss" text, or nothing.
secs_of() { awk -F: 'NF == 2 && $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9][0-9]$/ { print $1 * 60 + $2 }' <<<"$1"; }
strip_clock() { secs_of "$(label 102)"; }

# ---- the fake game --------------------------------------------------------------------------------
start_game() {
  rm -f "$scratch/game.txt"
  spawn fake_game.exe --state game.txt "$@"
  wait_for 60 test -s "$scratch/game.txt" || fail "the fake game did not start"
  game_x=$(x_window '^Halo: The Master Chief Collection$') || fail "no game X window"
  # Hotkeys reach the overlay while a Wine window has the X focus: the game's, as when a player plays.
  xdotool windowfocus --sync "$game_x" 2>/dev/null || xdotool windowfocus "$game_x" 2>/dev/null || true
}
game() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$scratch/game.txt" 2>/dev/null; }
game_is() { [ "$(game "$1")" = "$2" ]; }
game_control() { in_scratch fake_game.exe "$@" >/dev/null; }
key() {
  xdotool windowfocus "$game_x" 2>/dev/null || true
  xdotool key "$1"
}

# ---- what the HUD shows ---------------------------------------------------------------------------
# A visible layered window with exactly the rectangle the composer gives for $1 ("column" or "hill") of
# the map $map in mode $mode over the game's window as it is now.
shown_at() {
  local want
  want=$(in_scratch hud_probe.exe expect "$map" "$mode" | awk -v what="$1" '$1 == what { print $2, $3, $4, $5 }')
  [ -n "$want" ] && in_scratch hud_probe.exe windows | awk '$6 == 1 { print $2, $3, $4, $5 }' | grep -qx -- "$want"
}
column_shown() { shown_at column; }
hill_shown() { shown_at hill; }
nothing_shown() { ! in_scratch hud_probe.exe windows | awk '$6 == 1' | grep -q .; }
# The strip's clock within one second of the game's: the game's state is read before and after the strip
# (a probe takes a while under Wine), so the strip must lie within that span widened by a second.
clock_follows() {
  local before strip after
  before=$(game clock)
  strip=$(strip_clock)
  after=$(game clock)
  [[ "$before" =~ ^[0-9]+$ && "$after" =~ ^[0-9]+$ && -n "$strip" ]] || return 1
  ((strip <= before + 1 && strip >= after - 1))
}
# Three agreeing samples in a row, so one lucky read does not pass.
clock_follows_steadily() { clock_follows && clock_follows && clock_follows; }

map=narrows mode=running
case "$case_name" in
  placement)
    # The column sits at the game area's anchor with the composer's size, and follows the game's window
    # when it moves and changes size (2560x1440 at the origin, then 1920x1080 elsewhere).
    write_config '{}'
    start_overlay
    start_game --rect 0,0,2560,1440 --script "load:narrows:5,clock:900"
    wait_for 60 column_shown || fail "the column is not at its anchor over a 1440 game"
    game_control --move 200,100,1920,1080
    wait_for 20 game_is rect "200 100 1920 1080" || fail "the game did not move"
    wait_for 30 column_shown || fail "the column did not follow the game to a 1080 area at 200,100"
    ;;
  framed)
    # A framed window: the game area is the 16:9 picture of the whole window rectangle (1600x939 gives
    # 1600x900, 19 rows down). Map fixed, clock stopped: the column shows only the map's name line.
    write_config '{"map": "narrows", "auto_map": "no", "auto_sync": "no"}'
    mode=idle
    start_overlay
    start_game --frame --rect 100,60,1600,939 --script "menu"
    wait_for 60 column_shown || fail "the column is not at its anchor over a framed window"
    game_control --move 40,30,1600,939
    wait_for 30 column_shown || fail "the column did not follow the framed window"
    ;;
  narrows)
    # The loading screen of Narrows switches the model from The Pit to Narrows; once the match clock shows,
    # the overlay's clock follows the game's within a second.
    write_config '{"map": "pit"}'
    start_overlay
    text_is 101 "THE PIT" || fail "the model does not start on The Pit"
    start_game --script "menu:3,load:narrows:6,clock:900"
    wait_for 40 text_is 101 "NARROWS" || fail "the loading screen of Narrows did not switch the map"
    wait_for 40 game_is phase match || fail "the game's match did not begin"
    wait_for 30 clock_follows_steadily || fail "the overlay's clock does not follow the game's"
    wait_for 30 column_shown || fail "no Narrows column over the running match"
    ;;
  banner)
    # With a clock the overlay cannot read (digits of an unseen shape), a match started by hand at 15:00
    # jumps to 1:00 when the game shows its "1 minute remaining" banner.
    write_config '{"map": "narrows"}'
    start_overlay
    spawn strip_probe.exe focus 60
    focus_x=$(x_window '^quorvel-focus$') || fail "no focus window"
    xdotool windowfocus "$focus_x" 2>/dev/null || true
    xdotool key F2
    started() { c=$(strip_clock) && [ -n "$c" ] && ((c < 900)); }
    wait_for 20 started || fail "F2 did not start the overlay's clock"
    start_game --digits unseen --script "clock:64"
    wait_for 30 game_is banner one_minute || fail "the game showed no banner"
    wait_for 8 clock_follows_steadily || fail "the 1:00 banner did not set the overlay's clock"
    ;;
  menu_reset)
    # A started match is reset after the game has shown no clock for 10 s (back in the menus).
    write_config '{}'
    start_overlay
    start_game --script "load:narrows:4,clock:900:12,menu"
    wait_for 40 clock_follows || fail "the overlay's clock never followed the game's"
    wait_for 30 game_is phase menu || fail "the game did not go back to its menu"
    wait_for 30 text_is 102 "15:00" || fail "the match was not reset after 10 s without a clock"
    ;;
  minimise)
    # A minimised game hides the column; restored, the column comes back at its anchor.
    write_config '{}'
    start_overlay
    start_game --script "load:narrows:4,clock:900"
    wait_for 60 column_shown || fail "no column over the match"
    game_control --minimise
    wait_for 20 game_is minimised 1 || fail "the game did not minimise"
    wait_for 20 nothing_shown || fail "the column stayed up over a minimised game"
    game_control --restore
    wait_for 20 game_is minimised 0 || fail "the game did not come back"
    wait_for 30 column_shown || fail "the column did not come back with the game"
    ;;
  hill)
    # King of the Hill on Construct: once the gametype label is seen, the hill marker shows while the
    # clock runs.
    write_config '{}'
    map=construct
    start_overlay
    start_game --gametype king --script "load:construct:4,clock:900"
    wait_for 60 column_shown || fail "no Construct column over the match"
    wait_for 30 hill_shown || fail "no hill marker over a King of the Hill match"
    ;;
  clicks)
    # Clicks on the column fall through to the game, and the game keeps the keyboard focus.
    write_config '{}'
    start_overlay
    start_game --script "load:narrows:4,clock:900"
    wait_for 60 column_shown || fail "no column over the match"
    read -r cx cy cw ch <<<"$(in_scratch hud_probe.exe expect "$map" "$mode" | awk '$1 == "column" { print $2, $3, $4, $5 }')"
    before=$(game clicks)
    for dx in 0 -30 30; do
      xdotool mousemove $((cx + cw / 2 + dx)) $((cy + ch / 2)) click 1
      sleep 0.2
    done
    wait_for 20 game_is clicks $((before + 3)) || fail "the clicks on the column did not reach the game"
    game_is last_click "$((cx + cw / 2 + 30)) $((cy + ch / 2))" || fail "the last click landed elsewhere"
    game_is focus 1 && game_is focus_lost 0 || fail "the game lost the keyboard focus (to $(game focus_taker))"
    ;;
  learn_clock)
    # The game's clock in digits the shipped files have never seen, over a scene that changes as the
    # player moves: nothing reads it, until the player asks the settings window (the hud style's menu:
    # the strip and its right-click menu are hidden) to learn the digits. Within about 20 s the learned
    # digits are in the learned folder beside the settings and the HUD's countdowns follow the game's clock.
    # The player names the map, so the column is drawn in full once the clock is read.
    write_config '{"map": "narrows", "auto_map": false}'
    start_overlay
    start_game --digits unseen --moving --script "clock:600"
    wait_for 30 game_is phase match || fail "the game's match did not begin"
    sleep 3
    text_is 102 "15:00" || fail "the shipped digits read a clock they have never seen: $(label 102)"
    note() { in_scratch settings_probe.exe show settings | awk '$1 == 1431' | cut -d' ' -f5-; }
    note_has() { note | grep -qF -- "$1"; }
    status_has() { label 103 | grep -qF -- "$1"; }
    asked=$SECONDS
    in_scratch settings_probe.exe click 1408
    wait_for 10 note_has "LEARNING CLOCK DIGITS" || fail "the settings window's button did not start learning: $(note)"
    wait_for 10 status_has "LEARNING CLOCK DIGITS" || fail "the status line does not say it learns: $(label 103)"
    # The learner fails closed: a window of captures it cannot vouch for is refused, and the overlay then
    # tries again by itself at once (a loaded machine drops enough frames for that now and then), so the
    # set may come from the second window.
    wait_for 60 status_has "LEARNED CLOCK DIGITS: 0123456789" || fail "no clock learned: $(label 103)"
    wait_for 20 clock_follows_steadily || fail "the learned digits do not make the overlay follow the game's clock"
    echo "learning asked for to the countdowns following the game: $((SECONDS - asked)) s"
    for d in 0 1 2 3 4 5 6 7 8 9; do
      [ -s "$scratch/overlay_learned/glyphs/$d.png" ] || fail "no learned glyphs/$d.png beside the settings"
    done
    # The learned note stays under the column for half a minute, so the column is looked for with it or
    # without it: a loaded machine can take that long to get here.
    column_after_learning() { in_scratch hud_probe.exe shows "$map" "LEARNED CLOCK DIGITS" | grep -q "^shows running "; }
    wait_for 30 column_after_learning || fail "no Narrows column over the match after learning"
    if [ -n "${QUORVEL_LEARN_SHOT:-}" ]; then import -window root "$QUORVEL_LEARN_SHOT"; fi
    ;;
  first_match)
    # A player's first start: no settings file and no learned folder, nothing pressed, no window touched.
    # The game goes from its lobby through the loading screen of Narrows into a match whose clock is drawn
    # in a font's digits the overlay has never seen, over a scene that changes as the player moves. The
    # overlay learns the digits by itself, its notice line saying so, and within a minute of the clock's
    # first frame the column counts down with the game's clock.
    [ ! -e "$scratch/overlay_config.json" ] && [ ! -e "$scratch/overlay_learned" ] || fail "not a first start"
    start_overlay
    start_game --digits "font:Z:$clock_font" --moving --script "menu:4,load:narrows:6,clock:900"
    # What the layered windows show, the notice lines this run may bring under the column among the
    # pictures they are told apart from; and the status line's learning notes, which the notice is made
    # from, kept for the report (they give a refusal's reason in full).
    look() {
      shown=$(in_scratch hud_probe.exe shows "$map" "LEARNING THE CLOCK" "LEARNED CLOCK DIGITS" "F7: SETTINGS")
      ! grep -q " LEARNING THE CLOCK$" <<<"$shown" || said_learning=1
      in_scratch strip_probe.exe face | awk '$1 == 103' | cut -d' ' -f4- | sed 's/   /\n/g' |
        grep -E '^(LEARN|COULD NOT LEARN)' | sed 's/ ([0-9]* S)//' >>"$scratch/learning_notes.txt" || true
    }
    said_learning="" clock_shown="" game_started=$SECONDS
    # Seconds from the clock's first frame to $1 (a moment as $EPOCHREALTIME gives it).
    since_clock() { awk -v a="$1" -v b="$clock_shown" 'BEGIN { printf "%.1f", a - b }'; }
    while :; do
      tried=$EPOCHREALTIME
      look
      if [ -n "$clock_shown" ]; then
        if grep -q "^shows running " <<<"$shown" && clock_follows_steadily; then break; fi
        since=$(since_clock "$EPOCHREALTIME")
        ((${since%.*} < 60)) || fail "the column does not follow the game's clock $since s after it showed"
      elif game_is phase match; then
        clock_shown=$EPOCHREALTIME
      elif ((SECONDS - game_started > 40)); then
        fail "the game's match did not begin"
      fi
    done
    # Measured from the start of the round of looks that saw it: a round takes a second or two.
    echo "first clock frame to the column following the clock: $(since_clock "$tried") s"
    echo "learning notes seen: $(awk '!seen[$0]++' "$scratch/learning_notes.txt" 2>/dev/null | paste -sd'|')"
    for d in 0 1 2 3 4 5 6 7 8 9; do
      [ -s "$scratch/overlay_learned/glyphs/$d.png" ] || fail "no learned glyphs/$d.png beside the settings"
    done
    [ -n "$said_learning" ] || fail "the notice line never said the overlay was learning the clock"
    if [ -n "${QUORVEL_LEARN_SHOT:-}" ]; then import -window root "$QUORVEL_LEARN_SHOT"; fi
    ;;
  idle_then_start)
    # The overlay waits with the game in its lobby (no clock) for 30 s, then the player starts the match
    # with F2: with no clock read since it started, the match is not reset for want of a clock, and still
    # counts down 15 s after the key.
    write_config '{}'
    start_overlay
    start_game --script "menu"
    sleep 30
    text_is 102 "15:00" || fail "the overlay's clock moved in the lobby: $(label 102)"
    pressed=$SECONDS
    key F2
    runs() { c=$(strip_clock) && [ -n "$c" ] && ((c < 900)); }
    wait_for 20 runs || fail "the overlay's clock did not start on F2 (or was reset at once): $(label 102)"
    while ((SECONDS - pressed < 15)); do runs || fail "the started match was reset: $(label 102)"; done
    before=$(strip_clock)
    counting() { c=$(strip_clock) && [ -n "$c" ] && ((c < before)); }
    wait_for 5 counting || fail "the started match stands still at $(label 102)"
    ;;
  keys)
    # F4 hides and shows the HUD; F8 quits and takes both layered windows with it. The game keeps the
    # keyboard focus throughout.
    write_config '{}'
    start_overlay
    start_game --script "load:narrows:4,clock:900"
    wait_for 60 column_shown || fail "no column over the match"
    key F4
    wait_for 20 nothing_shown || fail "F4 did not hide the HUD"
    key F4
    wait_for 20 column_shown || fail "F4 did not show the HUD again"
    key F8
    wait_for 30 exe_gone || fail "F8 did not quit"
    [ "$(in_scratch hud_probe.exe windows)" = "none" ] || fail "layered windows outlived the overlay"
    game_is focus_lost 0 || fail "the game lost the keyboard focus"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
