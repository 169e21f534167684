#!/usr/bin/env bash
# The whole check, from a fresh Debian 12 machine: installs what is needed, checks that every C++ file
# follows .clang-format, builds every target once and runs every suite — the native tests (ASan + UBSan),
# the Windows build's tests under Wine on a private 2560x1440 Xvfb display, the fuzz targets' kept
# corpora and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

step() { printf '\n==== %s ====\n' "$*"; }

step "format (clang-format, .clang-format)"
./scripts/check-format.sh

step "configure and build: native (debug, sanitizers)"
cmake --preset native >/dev/null
cmake --build --preset native
step "configure and build: native-release (tools, benchmarks)"
cmake --preset native-release >/dev/null
cmake --build --preset native-release
step "configure and build: win64 (MinGW-w64)"
cmake --preset win64 >/dev/null
cmake --build --preset win64
step "configure and build: fuzz (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

step "timers page test: npm packages (playwright-core)"
npm ci --prefix tests/web --no-audit --no-fund

step "native tests"
ctest --preset native

step "Windows tests under Wine"
scratch=$(mktemp -d)
trap 'WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
QUORVEL_WINEPREFIX="$scratch/prefix" xvfb-run -a -s "-screen 0 2560x1440x24" ctest --preset win64

step "fuzz targets: the kept corpora replayed, then a short run of each"
ctest --preset fuzz
./scripts/fuzz.sh --scratch "${QUORVEL_FUZZ_SECONDS:-20}"
