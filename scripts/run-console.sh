#!/usr/bin/env bash
# Starts the built console. With no USB serial adapter attached and no port
# map entry that leads to a device, the transmitter simulator is started
# first and mapped on the first COM number the map leaves free, so the
# console has a device to talk to; on the console's first start its settings
# then select that port at the simulator's rate. On a machine without a
# display the console runs on a private X server with a window manager,
# viewed through VNC on localhost with a password made for the run (the
# script prints the address and the password).
#
#   scripts/run-console.sh [BUILD_DIR [CONSOLE ARGS...]]   (default: build/)
#
# Ctrl+C (or closing the console) stops everything it started; Ctrl+C ends
# with status 0, closing the console with the console's status.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$repo/build}"
[ $# -gt 0 ] && shift
console="$build_dir/src/tk47m-console"
sim="$build_dir/sim/tk47m-sim"
sim_baud=9600
# The console's baud list starts at 300: 9600 is its sixth entry.
sim_baud_index=5
# shellcheck source-path=SCRIPTDIR source=private-x.sh disable=SC1091
source "$repo/scripts/private-x.sh"

say() { echo "run-console: $*"; }

if [ ! -x "$console" ]; then
    say "no console at $console; build first (cmake --build $build_dir)" >&2
    exit 1
fi

# The console finds COM ports through this per-user folder of links, and
# keeps its two selections in an INI file beside it.
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then
    config_home="$XDG_CONFIG_HOME"
else
    config_home="$HOME/.config"
fi
ports_dir="$config_home/tk47m-console/ports"
settings="$config_home/tk47m-console/tk47m-console.ini"

sim_pid=""
console_pid=""
work=$(mktemp -d "${TMPDIR:-/tmp}/run-console.XXXXXX")
# stop PID: SIGTERM, and SIGKILL should it still run 5 s later (openbox,
# busy, has been seen to let a SIGTERM pass). Once it has ended it is a
# zombie until waited for, which kill -0 cannot tell from a live process.
# shellcheck disable=SC2317 # run by the traps below
stop() {
    local pid=$1 state
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null) || break
        [[ $state == Z* ]] && break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
# shellcheck disable=SC2317 # run by the traps below
stop_all() {
    # The console first, the X server last: a client that loses its server
    # reports a broken connection, which would read as a crash.
    for pid in $console_pid $sim_pid $PRIVATE_WM_PID $PRIVATE_VNC_PID $PRIVATE_BUS_PID $PRIVATE_X_PID; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap stop_all EXIT
# Qt wants a private runtime folder and warns without one (a root login,
# a container): give it one that lives as long as this run.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# Ctrl+C is how a console on a private screen is stopped: not a failure.
trap 'echo; say "stopped"; exit 0' INT
trap 'exit 143' TERM

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM+set}" ]; then
    for tool in Xvfb x11vnc openbox xprop dbus-daemon; do
        if ! command -v "$tool" >/dev/null; then
            say "no display, and no $tool for a private one: run bash scripts/install-deps.sh, or run this script under xvfb-run" >&2
            exit 1
        fi
    done
    # A private X server, shown through a VNC server that accepts local
    # connections with this run's password only: nothing of the console is
    # reachable from the network or by another user of the machine.
    # 1600 wide, so that the advanced view (--advanced or Ctrl+Shift+A, 1324
    # pixels wide) fits on it whole.
    start_private_x "$work" 1600x1024
    start_private_bus "$work"
    start_private_wm "$work"
    start_private_vnc "$work"
    say "no display: the console runs on a private X server ($DISPLAY); view it with a VNC viewer at localhost:$PRIVATE_VNC_PORT, password $PRIVATE_VNC_PASSWORD (local connections only; from another machine through an SSH tunnel, see README.md)"
fi

# The device a map entry names, as the console reads it: a link's target, or
# the first line of a plain file (a bare name is under /dev).
entry_device() {
    local entry=$1 line
    if [ -L "$entry" ] || [ ! -f "$entry" ]; then
        echo "$entry"
        return
    fi
    IFS= read -r line <"$entry" || true
    line=${line#"${line%%[![:space:]]*}"}
    line=${line%"${line##*[![:space:]]}"}
    [[ -z $line || $line == /* ]] || line=/dev/$line
    echo "$line"
}

shopt -s nullglob
adapters=(/dev/ttyUSB* /dev/ttyACM*)
entries=()
for entry in "$ports_dir"/com*; do
    # The console's names: com and a number without leading zero.
    [[ $(basename "$entry") =~ ^com[1-9][0-9]*$ ]] && entries+=("$entry")
done
shopt -u nullglob
live=()
for entry in "${entries[@]}"; do
    device=$(entry_device "$entry")
    [ -n "$device" ] && [ -c "$device" ] && live+=("$(basename "$entry") -> $device")
done

if [ ${#adapters[@]} -gt 0 ]; then
    say "serial adapter ${adapters[0]} attached: starting the console without the simulator"
elif [ ${#live[@]} -gt 0 ]; then
    say "port map $ports_dir leads to ${live[0]}: starting the console without the simulator"
else
    if [ ! -x "$sim" ]; then
        say "no serial adapter and no mapped device, and no simulator at $sim to stand in; build it (target tk47m-sim)" >&2
        exit 1
    fi
    # Entries that lead nowhere (an adapter not plugged in) keep their
    # numbers: the simulator takes the first number none of them holds.
    com=1
    while [ -e "$ports_dir/com$com" ] || [ -L "$ports_dir/com$com" ]; do
        com=$((com + 1))
    done
    if [ "$com" -gt 100 ]; then
        say "the port map $ports_dir holds COM1 to COM100: no number left for the simulator" >&2
        exit 1
    fi
    if [ ${#entries[@]} -gt 0 ]; then
        say "port map $ports_dir: no entry leads to a device (${#entries[@]} entries); the simulator takes COM$com"
    fi
    coproc SIM { exec "$sim" --port "$com" --baud "$sim_baud"; }
    # shellcheck disable=SC2153 # SIM_PID is set by coproc
    sim_pid=$SIM_PID
    # Its first line, the pty path, comes once the port is mapped and it listens.
    if ! read -r -t 10 slave <&"${SIM[0]}"; then
        say "the simulator did not start" >&2
        exit 1
    fi
    say "no serial adapter found: the TK47M-V simulator ($slave) is mapped as COM$com at $sim_baud baud"
    # Of the map's entries only the simulator's opens, so it is the first
    # port in the console's list. The console's own first-start selection
    # (the first port at 300) is for real lines; the demo starts on the
    # simulator's.
    if [ ! -e "$settings" ]; then
        mkdir -p "$(dirname "$settings")"
        printf '[Config]\nComPort=0\nBaudrate=%s\n' "$sim_baud_index" >"$settings"
        say "first start: COM$com at $sim_baud selected (in $settings); press \"打开\", then any read"
    fi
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
