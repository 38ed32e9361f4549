# shellcheck shell=bash
# Sourced by run-console.sh and screenshot.sh: a private X server for a
# machine without a display, and a VNC server to look at it. Each function
# ends the calling script with a message when its server does not come up.
#
# The caller stops the servers (PRIVATE_X_PID, PRIVATE_WM_PID,
# PRIVATE_VNC_PID, PRIVATE_BUS_PID) on exit, the X server last, and removes
# WORK_DIR, which holds all they write: nothing goes into the user's home. Each runs in a session of its
# own, so a Ctrl+C in the terminal reaches the script alone: an X server
# ended by the terminal's SIGINT would take the console's connection with it
# before the script could close the console.

PRIVATE_X_PID=""
PRIVATE_WM_PID=""
PRIVATE_VNC_PID=""
PRIVATE_BUS_PID=""

# start_private_x WORK_DIR [WIDTHxHEIGHT]: starts Xvfb, its screen 1280x1024
# unless told, and exports DISPLAY. The server picks a free display number
# itself (-displayfd) and writes it once it accepts clients, so there is
# neither a guess that may clash nor a wait for it.
start_private_x() {
    local work=$1 size=${2:-1280x1024} number=""
    mkfifo "$work/xvfb-display"
    setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/xvfb-display" >"$work/xvfb.log" 2>&1 &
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

# await_server PID NAME LOG CHECK...: runs CHECK every 0.1 s, for 30 s at
# most, while PID lives; when it never holds, stops PID and ends the script
# with NAME's log.
await_server() {
    local pid=$1 name=$2 log=$3
    shift 3
    for _ in $(seq 300); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    echo "$(basename "$0"): $name did not start:" >&2
    tail -n 20 "$log" >&2
    exit 1
}

# start_private_wm WORK_DIR: a window manager (openbox) on DISPLAY, so that
# windows have their title bar and can be moved and closed. Returns once it
# has taken the screen (it sets _NET_SUPPORTING_WM_CHECK on the root window).
start_private_wm() {
    local work=$1
    # openbox keeps a log under XDG_CACHE_HOME (~/.cache/openbox): give it
    # one in WORK_DIR, for openbox alone.
    mkdir -p "$work/openbox-cache"
    XDG_CACHE_HOME=$work/openbox-cache setsid openbox --sm-disable >"$work/openbox.log" 2>&1 &
    PRIVATE_WM_PID=$!
    await_server "$PRIVATE_WM_PID" "the window manager (openbox)" "$work/openbox.log" wm_running
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_private_bus WORK_DIR: a D-Bus session bus of its own for the
# programs on the private screen, exported as DBUS_SESSION_BUS_ADDRESS.
# Without one, a Qt program on an X display without a session asks
# dbus-launch for one (where dbus-x11 is installed), which leaves a daemon
# running and its address in ~/.dbus/session-bus.
start_private_bus() {
    local work=$1 address=""
    mkfifo "$work/bus-address"
    setsid dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=3 \
        3>"$work/bus-address" >"$work/dbus.log" 2>&1 &
    PRIVATE_BUS_PID=$!
    if ! read -r -t 30 address <"$work/bus-address" || [ -z "$address" ]; then
        kill "$PRIVATE_BUS_PID" 2>/dev/null || true
        echo "$(basename "$0"): the private session bus (dbus-daemon) did not start:" >&2
        tail -n 20 "$work/dbus.log" >&2
        exit 1
    fi
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# start_private_vnc WORK_DIR: serves DISPLAY over VNC on the loopback
# interface only, on the first free port from 5900 up, to viewers that give
# the password made for this run: loopback alone lets in every user of the
# machine. Sets PRIVATE_VNC_PORT and PRIVATE_VNC_PASSWORD. The password file
# is the user's alone (umask 077). Six random bytes in base64 are eight
# characters, as many as VNC's authentication uses.
start_private_vnc() {
    local work=$1
    PRIVATE_VNC_PORT=""
    PRIVATE_VNC_PASSWORD=$(head -c 6 /dev/urandom | base64 | tr '+/' '-_')
    (umask 077 && x11vnc -storepasswd "$PRIVATE_VNC_PASSWORD" "$work/vnc-passwd" >/dev/null 2>&1) || {
        echo "$(basename "$0"): x11vnc could not store the VNC password" >&2
        exit 1
    }
    setsid x11vnc -display "$DISPLAY" -localhost -rfbauth "$work/vnc-passwd" -autoport 5900 -forever -shared -quiet \
        >"$work/x11vnc.out" 2>"$work/x11vnc.log" &
    PRIVATE_VNC_PID=$!
    await_server "$PRIVATE_VNC_PID" "the VNC server (x11vnc)" "$work/x11vnc.log" vnc_listens "$work"
}
# x11vnc prints PORT=n once it listens. Its output file exists only once the
# background child has opened it, which on a loaded machine can come after
# the first look.
vnc_listens() {
    [ -e "$1/x11vnc.out" ] || return 1
    PRIVATE_VNC_PORT=$(sed -n 's/^PORT=//p' "$1/x11vnc.out")
    [ -n "$PRIVATE_VNC_PORT" ]
}
