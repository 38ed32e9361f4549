#!/usr/bin/env bash
# Starts the built console. With no USB serial adapter attached and no port
# mapped yet, the transmitter simulator is started first and mapped as COM1,
# so the console has a device to talk to. On a machine without a display the
# console runs on a private X server, viewed through VNC on localhost (the
# script prints the port).
#
#   scripts/run-console.sh [BUILD_DIR [CONSOLE ARGS...]]   (default: build/)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$repo/build}"
[ $# -gt 0 ] && shift
console="$build_dir/src/tk47m-console"
sim="$build_dir/sim/tk47m-sim"
# shellcheck source-path=SCRIPTDIR source=private-x.sh disable=SC1091
source "$repo/scripts/private-x.sh"

say() { echo "run-console: $*"; }

if [ ! -x "$console" ]; then
    say "no console at $console; build first (cmake --build $build_dir)" >&2
    exit 1
fi

# The console finds COM ports through this per-user folder of links.
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then
    config_home="$XDG_CONFIG_HOME"
else
    config_home="$HOME/.config"
fi
ports_dir="$config_home/tk47m-console/ports"

sim_pid=""
console_pid=""
work=$(mktemp -d "${TMPDIR:-/tmp}/run-console.XXXXXX")
# shellcheck disable=SC2317 # run by the traps below
stop_all() {
    for pid in $console_pid $sim_pid $PRIVATE_VNC_PID $PRIVATE_X_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM+set}" ]; then
    if ! command -v Xvfb >/dev/null || ! command -v x11vnc >/dev/null; then
        say "no display: install xvfb and x11vnc, or run this script under xvfb-run" >&2
        exit 1
    fi
    # A private X server, shown through a VNC server that accepts local
    # connections only: nothing of the console is reachable from the network.
    # 1600 wide, so that the advanced view (--advanced or Ctrl+Shift+A, 1324
    # pixels wide) fits on it whole.
    start_private_x "$work" 1600x1024
    start_private_vnc "$work"
    say "no display: the console runs on a private X server ($DISPLAY); view it with a VNC viewer at localhost:$PRIVATE_VNC_PORT (local connections only)"
fi

shopt -s nullglob
adapters=(/dev/ttyUSB* /dev/ttyACM*)
mapped=("$ports_dir"/* "$ports_dir"/.[!.]*)
shopt -u nullglob

if [ ${#adapters[@]} -gt 0 ]; then
    say "serial adapter ${adapters[0]} attached: starting the console without the simulator"
elif [ ${#mapped[@]} -gt 0 ]; then
    say "ports already mapped in $ports_dir: starting the console without the simulator"
else
    if [ ! -x "$sim" ]; then
        say "no serial adapter and no mapped port, and no simulator at $sim to stand in; build it (target tk47m-sim)" >&2
        exit 1
    fi
    coproc SIM { exec "$sim" --port 1 --baud 9600; }
    # shellcheck disable=SC2153 # SIM_PID is set by coproc
    sim_pid=$SIM_PID
    # Its first line, the pty path, comes once COM1 is mapped and it listens.
    if ! read -r -t 10 slave <&"${SIM[0]}"; then
        say "the simulator did not start" >&2
        exit 1
    fi
    say "no serial adapter found: the TK47M-V simulator ($slave) is mapped as COM1 at 9600 baud"
fi

# In the background so that a signal to this script ends the wait at once
# and the trap stops both programs.
"$console" "$@" &
console_pid=$!
set +e
wait "$console_pid"
status=$?
console_pid=""
exit $status
