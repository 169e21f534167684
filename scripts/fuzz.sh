#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for the given number of seconds (default 20), starting from the
# seeds in fuzz/corpus/<name> and keeping what it finds in a scratch corpus. Fails on the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
shopt -s nullglob
targets=(build/fuzz/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$scratch/$name"
  corpora=("$scratch/$name")
  [ -d "$seeds" ] && corpora+=("$seeds")
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -artifact_prefix="$scratch/" "${corpora[@]}" 2>"$scratch/$name.log" || {
    tail -50 "$scratch/$name.log" >&2
    exit 1
  }
  grep -E '^Done|#[0-9]+.*DONE' "$scratch/$name.log" | tail -1 || true
done
