# Shell helpers shared by the end-to-end Wine cases (tests/wine/app/run_case.sh, tests/wine/hud/hud_case.sh);
# sourced after the case has set case_name and wine_run.
#
# case_scratch EXE_NAME=PATH...: a scratch folder ($scratch) holding each PATH under its EXE_NAME, and a
# trap that, when the case ends, ends the processes in $pids, then any copy of each EXE_NAME still running
# in the Wine prefix, and removes the folder.

case_scratch() {
  scratch=$(mktemp -d)
  pids=()
  case_exes=()
  local pair
  for pair in "$@"; do
    cp "${pair#*=}" "$scratch/${pair%%=*}"
    case_exes+=("${pair%%=*}")
  done
  trap case_cleanup EXIT
  # A step that fails outside a check ends the case through `set -e`; this says which one it was.
  trap 'rc=$?; echo "FAIL ($case_name): line $LINENO: \"$BASH_COMMAND\" ended with $rc" >&2' ERR
}

case_cleanup() {
  local p exe
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # What a case left running inside Wine (a quit key or a close that failed) is not a child of this shell.
  for exe in "${case_exes[@]}"; do
    WINEPREFIX=${QUORVEL_WINEPREFIX:-${TMPDIR:-/tmp}/quorvel-wine-$(id -u)} wine taskkill /f /im "$exe" \
      >/dev/null 2>&1 || true
  done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}

# fail MESSAGE: says which case failed and why, then what the case's own `report` function shows (the
# windows, the logs), and ends the case.
fail() {
  echo "FAIL ($case_name): $*" >&2
  report >&2 || true
  exit 1
}

# in_scratch EXE ARGS...: runs a Windows program of the scratch folder and prints its output without the
# carriage returns.
in_scratch() { (cd "$scratch" && "$wine_run" "$@" 2>/dev/null | tr -d '\r'); }

# spawn EXE ARGS...: starts a Windows program of the scratch folder in the background, its output dropped;
# its process is in $spawned and among those the case ends.
spawn() {
  (cd "$scratch" && exec "$wine_run" "$@" >/dev/null 2>&1) &
  spawned=$!
  pids+=("$spawned")
}

# wait_for SECS COMMAND...: polls the command until it succeeds, for up to SECS seconds.
wait_for() {
  local secs=$1
  shift
  local end=$((SECONDS + secs))
  while ((SECONDS < end)); do
    if "$@"; then return 0; fi
    sleep 0.25
  done
  return 1
}

# write_config TEXT: the overlay's settings file.
write_config() { printf '%s' "$1" >"$scratch/overlay_config.json"; }

# x_window NAME_REGEX [SECS]: the first X window whose name matches, waited for up to SECS (30) seconds.
# A search fails now and then when another window goes away while xdotool walks the tree (BadWindow);
# it is asked again until it answers.
x_window_now() { xdotool search --name "$1" 2>/dev/null | head -1 | grep .; }
x_window() {
  wait_for "${2:-30}" x_window_now "$1" >/dev/null || return 1
  local id
  for _ in 1 2 3 4 5; do
    id=$(x_window_now "$1") && break
    sleep 0.2
  done
  [ -n "$id" ] && echo "$id"
}

# Cases that drive the strip style through strip_probe.exe (in the scratch folder as that name).
# start_strip: starts the overlay and waits for its strip; $overlay_pid is its process.
strip_up() { in_scratch strip_probe.exe face >/dev/null; }
start_strip() {
  spawn QuorvelTimers.exe
  overlay_pid=$spawned
  wait_for 60 strip_up || fail "the strip never appeared"
}
# open_focus_window: a window of strip_probe's that holds the keyboard focus as the game would ($focus_id).
open_focus_window() {
  spawn strip_probe.exe focus 170
  focus_id=$(x_window '^quorvel-focus$') || fail "no focus window"
  xdotool windowfocus --sync "$focus_id" 2>/dev/null || xdotool windowfocus "$focus_id"
}
# focus_key KEY: presses a key with the focus window in front.
focus_key() {
  xdotool windowfocus "$focus_id" 2>/dev/null || true
  xdotool key --window "$focus_id" "$1" 2>/dev/null || xdotool key "$1"
}
# drag_strip_held: presses the mouse on the strip and moves it 300 right and 200 down in ten steps, the
# button still held; $x and $y are where the strip was. It waits for the settings window that opens by
# itself shortly after start first: a drag it lands in the middle of is cut off.
drag_strip_held() {
  wait_for 20 xdotool search --name 'Settings$' >/dev/null || fail "the settings window did not open"
  read -r _ x y _ <<<"$(in_scratch strip_probe.exe face | awk '$1 == "window"')"
  xdotool mousemove $((x + 12)) $((y + 8))
  sleep 0.3
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((x + 12 + 30 * step)) $((y + 8 + 20 * step))
    sleep 0.05
  done
}
