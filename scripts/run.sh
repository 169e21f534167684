#!/usr/bin/env bash
# Builds QuorvelTimers.exe and runs it under Wine, from a fresh Debian 12 machine (as root):
# installs what is needed, draws the asset folder with a native build of the asset generator, builds the
# Windows exe with its assets embedded and starts it from build/run/ (where its settings file and logs go),
# over a fake game (fake_game.exe, playing a match on Narrows) that its default HUD style follows.
# With no X display both run on a private 2560x1440 Xvfb screen: the game shows its loading screen and
# then the match clock, the overlay draws its HUD over it, and after QUORVEL_RUN_SECONDS (12) a screenshot
# is saved to build/run/screenshot.png before the overlay quits (F8).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

if [ -f tools/assetgen/CMakeLists.txt ]; then
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release --target overlay_assets
fi
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target QuorvelTimers fake_game

run=build/run
mkdir -p "$run"
cp build/win64/QuorvelTimers.exe build/win64/tests/wine/fake_game/fake_game.exe "$run/"
export QUORVEL_WINEPREFIX="${QUORVEL_WINEPREFIX:-$PWD/build/wine-prefix}"

# ---- Room sync (development dashboard) -------------------------------------------------------------
# Builds the dashboard natively and starts it on loopback for as long as this script runs (--exit-with
# follows this process, which the exec below keeps), serving the exe for download, and points the overlay's
# settings at it. The timers page of the same room shows the overlay's countdowns.
dash_port=${QUORVEL_DASHBOARD_PORT:-8787}
dash_room=${QUORVEL_ROOM:-SQUAD}
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target dashboard
build/native-release/tools/dashboard/dashboard --port "$dash_port" --download build/win64/QuorvelTimers.exe \
  --exit-with $$ >"$run/dashboard.log" 2>&1 &
node -e '
  const fs = require("fs");
  const [file, url, room] = process.argv.slice(1);
  let cfg = {};
  try { cfg = JSON.parse(fs.readFileSync(file, "utf8")); } catch (e) { if (e.code !== "ENOENT") throw e; }
  Object.assign(cfg, { dashboard_url: url, room });
  fs.writeFileSync(file, JSON.stringify(cfg, null, 2).replace(/\n/g, "\r\n"));
' "$run/overlay_config.json" "http://127.0.0.1:$dash_port" "$dash_room"
echo "dashboard: http://127.0.0.1:$dash_port/room/$dash_room (log: $run/dashboard.log)"
# ---- end of room sync --------------------------------------------------------------------------------

# The fake game's match: a menu while the overlay starts, the loading screen of Narrows, then the clock.
game_script="menu:6,load:narrows:6,clock:900"
if [ -n "${DISPLAY:-}" ]; then
  cd "$run"
  ../../scripts/wine-run.sh fake_game.exe --rect 0,0,1280,720 --script "$game_script" >/dev/null 2>&1 &
  exec ../../scripts/wine-run.sh QuorvelTimers.exe
fi

# Headless: one session on a private Xvfb screen.
exec xvfb-run -a -s "-screen 0 2560x1440x24" bash -s "$run" "${QUORVEL_RUN_SECONDS:-12}" "$game_script" <<'HEADLESS'
set -euo pipefail
run=$1 secs=$2 game_script=$3
source scripts/overlay-session.sh
start_game "$run" --script "$game_script" || { echo "the fake game did not start" >&2; exit 1; }
start_hud "$run" || { echo "the overlay's HUD did not show; see $run/overlay_fault.log" >&2; exit 1; }
cd "$run"
sleep "$secs"
import -window root screenshot.png
echo "screenshot: $run/screenshot.png"
xdotool key F8
for _ in $(seq 1 40); do kill -0 "$overlay" 2>/dev/null || break; sleep 0.25; done
WINEPREFIX="$QUORVEL_WINEPREFIX" wineserver -k 2>/dev/null || true
HEADLESS
