#!/usr/bin/env bash
# Redraws the README's HUD pictures (docs/hud/*.png) with hud-preview from a native-release build.
# Usage: tools/hud-preview/make-docs.sh [BUILD_DIR]   (default build/native-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
preview=${1:-$root/build/native-release}/tools/hud-preview/hud-preview
out=$root/docs/hud
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
shot() {  # shot NAME SCENE_FILE ARGS...
  local name=$1 file=$2
  shift 2
  "$preview" --backdrop --out "$scratch/$name" "$@" >/dev/null
  cp "$scratch/$name/$file" "$out/$name.png"
}
shot counting scene.png --map construct --time 100
shot warning scene.png --map guardian --time 137
shot warning-dim scene.png --map guardian --time 137 --phase 0.6
shot coasting scene.png --map construct --time 100 --sync coasting
shot sync-none scene.png --map construct --time 100 --sync none
shot scrim scene.png --map construct --time 100 --scrim 160
shot hill hill_scene.png --map construct --time 200
shot scale-075 scene.png --map construct --time 100 --height 1080
shot scale-150 scene.png --map construct --time 100 --height 2160
shot shield-above scene.png --map pit --time 50 --anchor shield-above
