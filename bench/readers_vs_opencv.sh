#!/usr/bin/env bash
# Our screen readers beside the OpenCV yardstick, on the same simulated screenshots, in the same minute:
# for each height the probe and the peer are run in turn, ROUNDS times, and the table gives the median of
# each side's per-round medians (each round times every step N times after a warm-up).
#
#   bench/readers_vs_opencv.sh BUILD_DIR [PEER_DIR] [--rounds R] [--runs N] [--probe PATH]
#
# BUILD_DIR is a release build with overlay-probe, reader-shots and overlay_assets built; PEER_DIR holds
# peer_opencv.py (default ../shared/peers beside the checkout). --probe times another overlay-probe
# binary (an older build, say) on the same files.
set -euo pipefail

build=${1:?usage: readers_vs_opencv.sh BUILD_DIR [PEER_DIR] [--rounds R] [--runs N] [--probe PATH]}
shift
here=$(cd "$(dirname "$0")/.." && pwd)
peers="$here/../shared/peers"
if [[ $# -gt 0 && $1 != --* ]]; then peers=$1; shift; fi
rounds=3 runs=30 probe="$build/tools/overlay-probe/overlay-probe"
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
assets="$build/overlay_assets"
python3 -c 'import cv2' 2>/dev/null ||
  { echo "the OpenCV peer needs python3-opencv: apt-get install python3-opencv" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/reader-shots" "$work" --assets "$assets"

# STEP SHOT: the match readers on the match screenshot, the map look and loading test on the loading one.
steps_of() { [[ $1 == loading ]] && echo map,loading || echo clock,banner,gametype; }

for gh in 1440 1080; do
  for round in $(seq "$rounds"); do
    for shot in match loading; do
      png="$work/${shot}_$gh.png"
      "$probe" "$png" --assets "$assets" --bench "$runs" | awk -v s="$(steps_of $shot)" -v g=$gh \
        'BEGIN{n=split(s,a,",");for(i=1;i<=n;i++)w[a[i]]=1} w[$1]{print g, "ours", $1, $2}' >>"$work/times"
      /usr/bin/python3 "$peers/peer_opencv.py" "$png" --assets "$assets" --bench "$runs" --threads 1 \
        --steps "$(steps_of $shot)" | awk -v g=$gh '{print g, "opencv", $1, $2}' >>"$work/times"
    done
  done
done

python3 - "$work/times" <<'PY'
import statistics, sys
t = {}
for line in open(sys.argv[1]):
    gh, side, step, ms = line.split()
    t.setdefault((int(gh), side, step), []).append(float(ms))
names = [("clock", "clock read"), ("banner", "banner look"), ("gametype", "gametype look"),
         ("map", "map look (loading screen)"), ("loading", "loading test (loading screen)")]
print("| step | 2560×1440 ours | OpenCV | ours ÷ OpenCV | 1920×1080 ours | OpenCV | ours ÷ OpenCV |")
print("|---|---:|---:|---:|---:|---:|---:|")
for key, label in names:
    cells = []
    for gh in (1440, 1080):
        ours = statistics.median(t[(gh, "ours", key)])
        peer = statistics.median(t[(gh, "opencv", key)])
        cells += ["%.3f" % ours, "%.3f" % peer, "%.2f" % (ours / peer)]
    print("| %s | %s |" % (label, " | ".join(cells)))
PY
