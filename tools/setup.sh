#!/usr/bin/env bash
# Installs everything Solvenna needs to build, run and test on Debian 12 (run as root).
# Safe to run again: apt-get and npm ci skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  libgl-dev libvulkan-dev libxkbcommon-dev
  libbrotli-dev brotli nlohmann-json3-dev libxcb1-dev
  libgtest-dev googletest
  # Qt's platform-window headers, for tests that stand in for a native window move
  qt6-base-private-dev
  # Windows build checks
  mingw-w64
  # run and test the pages and the program
  chromium xvfb openbox trayer xdotool x11-utils x11-apps x11-xserver-utils imagemagick procps
  fonts-noto-cjk xauth
)

# Node may come from outside Debian (with its own npm); keep that one.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
