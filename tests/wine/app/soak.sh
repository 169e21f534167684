#!/usr/bin/env bash
# An evening of play in an hour, not a test: runs QuorvelTimers.exe in its default HUD style under Wine over
# the fake game playing match after match (menu, loading screen, running clock, the timing banners, game
# over), presses keys now and then and opens and saves the settings window, and samples what the overlay
# holds every minute. Run it under xvfb-run:
#
#   soak.sh EXE FAKE_GAME PROCESS_PROBE SETTINGS_PROBE DASHBOARD [MINUTES] [OUT_DIR]
#
# PROCESS_PROBE and SETTINGS_PROBE are the win64 build's tests/wine/app/process_probe.exe and
# settings_probe.exe; DASHBOARD is the native dashboard (build/native-release/tools/dashboard/dashboard),
# run on loopback for the overlay's squad room, where a second member polls every second. MINUTES is 60 by default. OUT_DIR (a new scratch folder by default) gets samples.csv,
# one row a minute, the overlay's logs at the end, and summary.txt. Wine keeps no count of a process's
# handles, GDI or USER objects (it answers 0), so the samples take what stands for them: the kernel files the
# process holds, its threads, its memory, and the memory of the prefix's wineserver, which holds every
# window, hook and kernel object of its programs.
set -euo pipefail
exe=$(realpath "$1") game_exe=$(realpath "$2") pprobe=$(realpath "$3") sprobe_exe=$(realpath "$4") dashboard=$(realpath "$5")
minutes=${6:-60}
out=${7:-$(mktemp -d)}
mkdir -p "$out"
out=$(realpath "$out")
: "${DISPLAY:?the soak needs an X display (run it under xvfb-run)}"
here=$(dirname "$(realpath "$0")")
source "$here/../../../scripts/overlay-session.sh"
# shellcheck source=SCRIPTDIR/../case_lib.sh
source "$here/../case_lib.sh"  # in_scratch, wait_for
wine_run=$(realpath "$here/../../../scripts/wine-run.sh")
export QUORVEL_WINEPREFIX=${QUORVEL_WINEPREFIX:-/tmp/quorvel-soak-$(id -u)}

scratch=$(mktemp -d)
cp "$exe" "$scratch/QuorvelTimers.exe"
cp "$game_exe" "$scratch/fake_game.exe"
cp "$pprobe" "$scratch/process_probe.exe"
cp "$sprobe_exe" "$scratch/settings_probe.exe"
finish() {
  xdotool key F8 2>/dev/null || true
  sleep 2
  [ -z "${overlay:-}" ] || kill "$overlay" 2>/dev/null || true
  [ -z "${game:-}" ] || kill "$game" 2>/dev/null || true
  [ -z "${member:-}" ] || kill "$member" 2>/dev/null || true
  [ -z "${dash:-}" ] || kill "$dash" 2>/dev/null || true
  cp "$scratch"/overlay_*.log "$out/" 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT


# Match after match on the maps the fake game draws, each a short menu, its loading screen and a four-minute
# clock with its banners; enough of them for the whole soak.
maps=(narrows construct pit guardian)
script="menu:10"
for ((i = 0; i < minutes / 4 + 2; i++)); do
  script+=",load:${maps[i % ${#maps[@]}]}:8,clock:240,menu:12"
done

port=$((20000 + RANDOM % 20000))
"$dashboard" --port "$port" >/dev/null 2>&1 &
dash=$!
room="http://127.0.0.1:$port/api/timer-sync/soak"
wait_for 20 curl -fs "$room" -o /dev/null || { echo "the dashboard did not start" >&2; exit 1; }
(
  while true; do
    curl -fs "$room?by=mate&name=Mate&ch=1" -o /dev/null || true
    sleep 1
  done
) &
member=$!
printf '{"dashboard_url": "http://127.0.0.1:%s", "room": "SOAK", "name": "Soak"}' "$port" >"$scratch/overlay_config.json"

start_game "$scratch" --script "$script" || { echo "no fake game" >&2; exit 1; }
start_hud "$scratch" || { echo "no HUD" >&2; exit 1; }
pid=$(windows_pid 'QuorvelTimers\.exe') || { echo "no overlay process" >&2; exit 1; }
server=""
for p in $(pgrep wineserver); do
  if grep -qxzF "WINEPREFIX=$QUORVEL_WINEPREFIX" "/proc/$p/environ" 2>/dev/null; then server=$p; fi
done

kb() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }
size_of() { [ -f "$scratch/$1" ] && stat -c %s "$scratch/$1" || echo 0; }
probe_field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$probed"; }
echo "minute,cpu_s,rss_kb,fds,linux_threads,win_threads,win_working_set_kb,wineserver_rss_kb,error_log_bytes,fault_log_bytes" \
  >"$out/samples.csv"
sample() {
  probed=$(in_scratch process_probe.exe QuorvelTimers.exe)
  printf '%s,%.2f,%s,%s,%s,%s,%s,%s,%s,%s\n' "$1" "$(($(ticks "$pid")))e-2" "$(kb "$pid" VmRSS)" \
    "$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)" "$(kb "$pid" Threads)" \
    "$(probe_field threads)" "$(probe_field working_set_kb)" "${server:+$(kb "$server" VmRSS)}" \
    "$(size_of overlay_error.log)" "$(size_of overlay_fault.log)" >>"$out/samples.csv"
}
# The keys a player presses over a match: the powerup, hide and show, a map-change press that times out.
press_keys() {
  xdotool windowfocus "$game_x" 2>/dev/null || true
  for key in F1 F4 F4 F5; do
    xdotool key "$key"
    sleep 1
  done
}
settings_up() { in_scratch settings_probe.exe show settings | grep -q '^window settings .* 1 0'; }
# Opens the settings window, changes the name, saves, and hands the focus back to the game.
settings_round() {
  xdotool windowfocus "$game_x" 2>/dev/null || true
  xdotool key F7
  wait_for 20 settings_up ||
    { echo "minute $1: the settings window did not open" >&2; return 0; }
  in_scratch settings_probe.exe set 1000 "soak $1" >/dev/null
  in_scratch settings_probe.exe click 1404 >/dev/null
  wait_for 20 grep -qF "\"name\": \"soak $1\"" "$scratch/overlay_config.json" ||
    echo "minute $1: the save did not reach the settings file" >&2
  in_scratch settings_probe.exe click 1403 >/dev/null
  xdotool windowfocus "$game_x" 2>/dev/null || true
}

ticks_per_s=$(getconf CLK_TCK)
[ "$ticks_per_s" = 100 ] || { echo "clock ticks are not 1/100 s here" >&2; exit 1; }
sample 0
for ((m = 1; m <= minutes; m++)); do
  deadline=$((SECONDS + 60))
  ((m % 2)) || press_keys
  ((m % 5)) || settings_round "$m"
  while ((SECONDS < deadline)); do sleep 1; done
  kill -0 "$pid" 2>/dev/null || { echo "minute $m: the overlay is gone" | tee -a "$out/summary.txt" >&2; exit 1; }
  sample "$m"
done

# After a ten-minute warm-up: how each figure moved per hour, and the error log's lines that repeat.
{
  echo "soak of $minutes minutes, samples in $out/samples.csv"
  awk -F, -v warm=$((minutes >= 20 ? 10 : 1)) 'NR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; next }
    $1 == warm { split($0, first_row, ","); first = $1 }
    { split($0, last_row, ","); last = $1 }
    END {
      if (first == "" || last <= first) { print "too short for a trend after the warm-up"; exit }
      for (i = 2; i <= length(name); i++)
        printf "%-20s minute %d: %s, minute %d: %s, %+.1f an hour\n", name[i], first, first_row[i], last,
          last_row[i], (last_row[i] - first_row[i]) * 60 / (last - first)
    }' "$out/samples.csv"
  if [ -s "$scratch/overlay_error.log" ]; then
    echo "error log lines, by count:"
    grep -v -e '^$' -e '^--- .* ---$' "$scratch/overlay_error.log" | sort | uniq -c | sort -rn | head -20
  else
    echo "error log: empty"
  fi
} | tee "$out/summary.txt"
