#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz (or $QUORVEL_FUZZ_BUILD) for the given number of seconds (default
# 20), starting from its kept corpus fuzz/corpus/<name>, and grows that corpus: what the run found is
# merged in with libFuzzer's -merge=1, which keeps only inputs that reach something the corpus did not.
# --scratch keeps nothing (the short run of the full check). Fails on the first crash, leaving the
# crashing input beside the log. The kept corpora alone are replayed by `ctest --preset fuzz`.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=1
if [ "${1:-}" = --scratch ]; then
  keep=0
  shift
fi
seconds=${1:-20}
build=${QUORVEL_FUZZ_BUILD:-build/fuzz}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  kept="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$scratch/$name" "$kept"
  # A learner's run takes a second or so: left to grow its inputs a few bytes at a time, libFuzzer would
  # spend a whole session on the header and never spoil a capture.
  extra=()
  case $name in *_learner) extra=(-len_control=0 -max_len=1024) ;; esac
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" "${extra[@]}" -artifact_prefix="$scratch/" "$scratch/$name" "$kept" \
    2>"$scratch/$name.log"; then
    tail -50 "$scratch/$name.log" >&2
    mkdir -p "$build/fuzz-findings"
    cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-* "$build/fuzz-findings/" 2>/dev/null || true
    echo "the input is kept in $build/fuzz-findings/" >&2
    exit 1
  fi
  grep -E '^Done|#[0-9]+.*DONE' "$scratch/$name.log" | tail -1 || true
  if ((keep)); then
    "$target" -merge=1 "$kept" "$scratch/$name" 2>"$scratch/$name.merge.log" || {
      tail -20 "$scratch/$name.merge.log" >&2
      exit 1
    }
    grep -E 'MERGE-OUTER: [0-9]+ new files' "$scratch/$name.merge.log" || true
  fi
done
