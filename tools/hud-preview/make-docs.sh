#!/usr/bin/env bash
# Redraws the README's HUD pictures (docs/hud/*.png and docs/hud-over-game.png) with hud-preview from a
# native-release build. Every picture is the HUD's image blended over a game picture as Windows blends a
# layered window; those over the fake game (--game) show its match scene and clock at the same game time.
# Usage: tools/hud-preview/make-docs.sh [BUILD_DIR]   (default build/native-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
preview=${1:-$root/build/native-release}/tools/hud-preview/hud-preview
docs=$root/docs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$docs/hud"
shot() {  # shot NAME SCENE_FILE ARGS...: docs/NAME.png from hud-preview's SCENE_FILE
  local name=$1 file=$2
  shift 2
  mkdir -p "$scratch/$name"
  "$preview" --backdrop --out "$scratch/$name" "$@" >/dev/null
  cp "$scratch/$name/$file" "$docs/$name.png"
}
shot hud/counting scene.png --map construct --time 100
shot hud/warning scene.png --map guardian --time 137
shot hud/warning-dim scene.png --map guardian --time 137 --phase 0.6
shot hud/coasting scene.png --map construct --time 100 --sync coasting
shot hud/sync-none scene.png --map construct --time 100 --sync none
shot hud/scrim scene.png --map construct --time 100 --scrim 160
shot hud/hill hill_scene.png --map construct --time 200
shot hud/scale-075 scene.png --map construct --time 100 --height 1080
shot hud/scale-150 scene.png --map construct --time 100 --height 2160
shot hud/shield-above scene.png --map pit --time 50 --anchor shield-above
# Over the fake game's match on Narrows, as scripts/run.sh plays it.
shot hud-over-game scene.png --game --map narrows --time 75
shot hud/notice-learning scene.png --game --map narrows --time 75 --notice "LEARNING THE CLOCK"
shot hud/notice-fault scene.png --game --map narrows --time 75 --notice-fault "HOTKEY IN USE: RESET (F3: IN USE)"
shot hud/notice-alone scene.png --game --map narrows --notice-only --notice "F7: SETTINGS"
shot hud/notice-game-720 game.png --game --map narrows --time 75 --height 720 --notice "LEARNING THE CLOCK"
