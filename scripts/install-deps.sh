#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# skipping those already present. Safe to run again.
set -euo pipefail

# qt6-charts-dev needs the OpenGL module's CMake files, which Debian 12 ships
# in libqt6opengl6-dev without making the charts package depend on it.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmodbus-dev mbpoll python3-pymodbus python3-serial-asyncio socat hyperfine libcli11-dev
  libtomlplusplus-dev libmosquitto-dev mosquitto qt6-httpserver-dev qt6-websockets-dev prometheus openssl
  fonts-noto-cjk xvfb xauth x11-utils x11vnc openbox help2man
)
if [ "${1:-}" = "--with-tests" ]; then
  packages+=(clang libclang-rt-14-dev clang-tidy cppcheck desktop-file-utils lintian xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
