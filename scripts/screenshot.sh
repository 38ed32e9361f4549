#!/usr/bin/env bash
# Starts the console as a user would, on a private X server with a window
# manager, against a simulated transmitter mapped as COM1, and writes what
# the operator sees: the splash (docs/splash.png) and the main window
# (docs/main-window.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
mkdir -p "$out"
for tool in Xvfb openbox import xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox imagemagick xdotool)"; exit 1; }
done

# shellcheck source-path=SCRIPTDIR source=private-x.sh disable=SC1091
source scripts/private-x.sh
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
console=""
sim=""
wm=""
# shellcheck disable=SC2317,SC2086 # run by the trap; the empty ones drop out
cleanup() { kill $console $sim $wm $PRIVATE_X_PID 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
start_private_x "$work"
openbox >/dev/null 2>&1 &
wm=$!

"$build/sim/tk47m-sim" --port 1 --baud 9600 > "$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done

"$build/src/tk47m-console" &
console=$!
# The first start on a machine builds the font caches and may take seconds:
# wait for the splash to be mapped rather than for a fixed time.
for _ in $(seq 200); do xdotool search --onlyvisible --pid "$console" >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.3
import -window root "$out/splash.png"
# The main window comes 1.5 s after the splash and the splash leaves at 2 s.
id=
for _ in $(seq 200); do
  id=$(xdotool search --onlyvisible --name "TK47M-V 热敏电阻变送器" 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.05
done
sleep 0.8
import -frame -window "$id" "$out/main-window.png"
xwininfo -id "$id" -frame | grep -E "Width|Height" || true
echo "wrote $out/splash.png and $out/main-window.png"
