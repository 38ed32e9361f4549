#!/usr/bin/env bash
# Starts the built console. With no USB serial adapter attached and no port
# mapped yet, the transmitter simulator is started first and mapped as COM1,
# so the console has a device to talk to. On a machine without a display the
# console is drawn on Qt's VNC platform instead.
#
#   scripts/run-console.sh [BUILD_DIR [CONSOLE ARGS...]]   (default: build/)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$repo/build}"
[ $# -gt 0 ] && shift
console="$build_dir/src/tk47m-console"
sim="$build_dir/sim/tk47m-sim"
vnc_port=5900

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

qt_plugin_dirs() {
    local IFS=:
    for dir in ${QT_PLUGIN_PATH:-}; do echo "$dir"; done
    command -v qtpaths6 >/dev/null && qtpaths6 --plugin-dir 2>/dev/null || true
    echo /usr/lib/x86_64-linux-gnu/qt6/plugins
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM+set}" ]; then
    vnc_plugin=""
    while read -r dir; do
        if [ -n "$dir" ] && [ -f "$dir/platforms/libqvnc.so" ]; then
            vnc_plugin="$dir/platforms/libqvnc.so"
            break
        fi
    done < <(qt_plugin_dirs)
    if [ -z "$vnc_plugin" ]; then
        say "no display and no Qt VNC platform plugin (Debian package qt6-qpa-plugins): run this script under xvfb-run, e.g. xvfb-run -a $0 $build_dir" >&2
        exit 1
    fi
    # Qt 6.4's VNC server has no option to bind to one address: it listens on
    # every interface and asks for no password, hence the warning.
    export QT_QPA_PLATFORM="vnc:port=$vnc_port"
    say "no display: the console is drawn on Qt's VNC platform; view it with a VNC viewer at localhost:$vnc_port (it listens on all interfaces without a password: use it on a trusted network only)"
fi

shopt -s nullglob
adapters=(/dev/ttyUSB* /dev/ttyACM*)
mapped=("$ports_dir"/* "$ports_dir"/.[!.]*)
shopt -u nullglob

sim_pid=""
console_pid=""
stop_all() {
    for pid in $console_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
