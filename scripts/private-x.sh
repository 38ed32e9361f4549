# shellcheck shell=bash
# Sourced by run-console.sh and screenshot.sh: a private X server for a
# machine without a display, and a VNC server to look at it. Each function
# ends the calling script with a message when its server does not come up.
#
# The caller stops the servers (PRIVATE_X_PID, PRIVATE_VNC_PID) on exit.

PRIVATE_X_PID=""
PRIVATE_VNC_PID=""

# start_private_x WORK_DIR [WIDTHxHEIGHT]: starts Xvfb, its screen 1280x1024
# unless told, and exports DISPLAY. The server picks a free display number
# itself (-displayfd) and writes it once it accepts clients, so there is
# neither a guess that may clash nor a wait for it.
start_private_x() {
    local work=$1 size=${2:-1280x1024} number=""
    mkfifo "$work/xvfb-display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/xvfb-display" >"$work/xvfb.log" 2>&1 &
    PRIVATE_X_PID=$!
    # The read ends at the number, or at once when Xvfb exits without one.
    if ! read -r -t 30 number <"$work/xvfb-display" || [[ ! $number =~ ^[0-9]+$ ]]; then
        kill "$PRIVATE_X_PID" 2>/dev/null || true
        echo "$(basename "$0"): the private X server (Xvfb) did not start:" >&2
        tail -n 20 "$work/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$number
}

# start_private_vnc WORK_DIR: serves DISPLAY over VNC on the loopback
# interface only, on the first free port from 5900 up; sets PRIVATE_VNC_PORT.
start_private_vnc() {
    local work=$1
    PRIVATE_VNC_PORT=""
    x11vnc -display "$DISPLAY" -localhost -autoport 5900 -forever -shared -quiet \
        >"$work/x11vnc.out" 2>"$work/x11vnc.log" &
    PRIVATE_VNC_PID=$!
    # x11vnc prints PORT=n once it listens.
    for _ in $(seq 300); do
        PRIVATE_VNC_PORT=$(sed -n 's/^PORT=//p' "$work/x11vnc.out")
        [ -n "$PRIVATE_VNC_PORT" ] && return 0
        kill -0 "$PRIVATE_VNC_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$PRIVATE_VNC_PID" 2>/dev/null || true
    echo "$(basename "$0"): the VNC server (x11vnc) did not start:" >&2
    tail -n 20 "$work/x11vnc.log" >&2
    exit 1
}
