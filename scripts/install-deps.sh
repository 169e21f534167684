#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Idempotent; run as root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build git pkg-config ccache
  clang libclang-rt-14-dev clang-format
  nlohmann-json3-dev libstb-dev libcpp-httplib-dev libssl-dev libhiredis-dev redis-server
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 fonts-freefont-ttf fonts-noto-mono
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 xvfb xdotool imagemagick x11-utils
  chromium
)
# Node.js with npm for the timers-page test (playwright-core); any installed Node.js with npm will do.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
