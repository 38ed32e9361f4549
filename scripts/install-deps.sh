#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running the console and
# tk47m need, skipping those already present; with --with-tests also what the
# tests, the benchmarks, the analysis and the Debian package build need.
# Safe to run again.
#
#   bash scripts/install-deps.sh [--with-tests]
set -euo pipefail

# Qt 6's CMake files need pkg-config (Qt Gui's dependencies); qt6-charts-dev
# needs the OpenGL module's CMake files, which Debian 12 ships
# in libqt6opengl6-dev without making the charts package depend on it.
# The X server, window manager, session bus and VNC server are run.sh's
# private screen on a machine without a display; help2man makes the manual
# pages; qt6-tools-dev (Qt6LinguistTools) and qt6-l10n-tools build the
# window's English catalogue, qt6-translations-l10n is Qt's own Chinese.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libcli11-dev help2man
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libtomlplusplus-dev libmosquitto-dev qt6-httpserver-dev qt6-websockets-dev
  fonts-noto-cjk xvfb xauth x11-utils x11vnc openbox dbus-daemon
)
if [ "${1:-}" = "--with-tests" ]; then
  packages+=(
    # The suite and its independent Modbus peers (libmodbus, pymodbus, mbpoll).
    libgtest-dev libgmock-dev googletest libmodbus-dev
    mbpoll python3-pymodbus python3-serial-asyncio socat xdotool dbus-bin
    # The plant service's peers: a real broker, Prometheus and promtool, and
    # openssl for the broker's test certificates.
    mosquitto prometheus openssl
    # The benchmarks.
    libbenchmark-dev hyperfine
    # scripts/hardening.sh: sanitizers, fuzzers and the static analysis.
    clang libclang-rt-14-dev clang-tidy cppcheck
    # The package checks and the Debian source package's build.
    desktop-file-utils lintian debhelper
  )
elif [ $# -gt 0 ]; then
  echo "usage: bash scripts/install-deps.sh [--with-tests]" >&2
  exit 1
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
