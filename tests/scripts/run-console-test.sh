#!/usr/bin/env bash
# Runs scripts/run-console.sh against a stand-in console that records what it
# was given (arguments, settings, port map, display) and the real simulator,
# each case in a configuration folder of its own:
#   - first start: the simulator on COM1 and the settings selecting it;
#   - a map whose entries lead nowhere: the simulator on the first free
#     number, the entries left as they were;
#   - saved settings are kept; a map entry that leads to a device means no
#     simulator; the console's arguments and exit status pass through;
#   - Ctrl+C (SIGINT to the script's process group) ends everything with
#     status 0 and nothing on stderr, on the caller's display and on the
#     private X server alike;
#   - on the private X server the console has a session bus of its own, the
#     VNC server asks for a password (it offers no unauthenticated access),
#     and nothing is left in HOME (openbox's log, dbus-launch's address).
#
#   bash tests/scripts/run-console-test.sh RUN_CONSOLE_SH SIMULATOR
set -euo pipefail

run_console=$1
simulator=$2
work=$(mktemp -d)
pids=()
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
problem=""
fail_case() { [ -n "$problem" ] || problem=$1; }

# A build folder with the stand-in console and the real simulator.
build=$work/build
mkdir -p "$build/src" "$build/sim"
ln -s "$simulator" "$build/sim/tk47m-sim"
cat >"$build/src/tk47m-console" <<'STUB'
#!/usr/bin/env bash
out=$STUB_OUT
printf '%s\n' "$@" >"$out/args"
cat "$XDG_CONFIG_HOME/tk47m-console/tk47m-console.ini" >"$out/settings" 2>/dev/null || true
for entry in "$XDG_CONFIG_HOME"/tk47m-console/ports/com*; do
    [ -c "$entry" ] && basename "$entry"
done >"$out/devices"
echo "${DISPLAY:-}" >"$out/display"
echo "${DBUS_SESSION_BUS_ADDRESS:-}" >"$out/bus"
echo silent >"$out/bus-state"
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-send >/dev/null; then
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetId >/dev/null 2>&1 && echo answers >"$out/bus-state"
fi
if [ -n "${STUB_WAIT:-}" ]; then
    # Closed by the script, it tells whether its X server outlived it: an
    # X server that took the Ctrl+C itself is gone within a second.
    if [ "$STUB_WAIT" = x-server ]; then
        # shellcheck disable=SC2317 # run by the trap
        on_term() {
            for _ in $(seq 10); do
                xprop -root >/dev/null 2>&1 || { echo gone >"$out/x-server"; exit 0; }
                sleep 0.1
            done
            echo alive >"$out/x-server"
            exit 0
        }
        trap on_term TERM
    fi
    touch "$out/running"
    while :; do
        sleep 0.1 &
        wait $!
    done
fi
exit "${STUB_STATUS:-0}"
STUB
chmod +x "$build/src/tk47m-console"

# new_case NAME: a fresh configuration folder ($config) and record ($out).
new_case() {
    name=$1
    problem=""
    config=$work/$name/config
    out=$work/$name/out
    mkdir -p "$config/tk47m-console/ports" "$out"
}

# run_case [ENV...] -- [CONSOLE ARGS...]: runs the script to its end.
run_case() {
    local env_args=()
    while [ "$1" != -- ]; do env_args+=("$1"); shift; done
    shift
    status=0
    env XDG_CONFIG_HOME="$config" STUB_OUT="$out" QT_QPA_PLATFORM=offscreen "${env_args[@]}" \
        timeout 60 bash "$run_console" "$build" "$@" >"$out/stdout" 2>"$out/stderr" </dev/null || status=$?
}

# interrupt_case [ENV OPTIONS...]: starts the script in a process group of
# its own with a console that waits, then sends the group SIGINT as a
# terminal's Ctrl+C does, once the console runs. The launcher restores
# SIGINT, which a shell ignores in its background jobs: a terminal's
# foreground script has it.
interrupt_case() {
    status=0
    env "$@" XDG_CONFIG_HOME="$config" STUB_OUT="$out" STUB_WAIT="${STUB_WAIT:-sleep}" \
        python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' bash "$run_console" "$build" >"$out/stdout" 2>"$out/stderr" </dev/null &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 400); do
        [ -e "$out/running" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -e "$out/running" ] || fail_case "the console was not started"
    [ -z "${WHILE_RUNNING:-}" ] || "$WHILE_RUNNING"
    kill -INT -- "-$pid" 2>/dev/null || true
    for _ in $(seq 400); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail_case "still running 20 s after SIGINT"
        kill -- "-$pid" 2>/dev/null || true
    fi
    wait "$pid" || status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail_case "exit status $status, not $1"; }
expect_said() { grep -qF -- "$1" "$out/stdout" || fail_case "did not say '$1'"; }
expect_file() { [ "$(cat "$out/$1")" = "$2" ] || fail_case "console saw $1 '$(cat "$out/$1")', not '$2'"; }
expect_quiet() { [ ! -s "$out/stderr" ] || fail_case "wrote to stderr: $(head -c 300 "$out/stderr")"; }
# Only the map entries the case itself made are left.
expect_map() {
    local left
    left=$(find "$config/tk47m-console/ports" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
    [ "$left" = "$1" ] || fail_case "port map holds '$left' after the run, not '$1'"
}
judge() {
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem"
        sed 's/^/    stdout: /' "$out/stdout"
        sed 's/^/    stderr: /' "$out/stderr"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}
selected() { printf '[Config]\nComPort=%s\nBaudrate=%s' "$1" "$2"; }

new_case first-start
run_case STUB_STATUS=3 -- --advanced "two words"
expect_status 3
expect_file args $'--advanced\ntwo words'
expect_file devices com1
expect_file settings "$(selected 0 5)"
expect_said "mapped as COM1 at 9600 baud"
expect_said "first start: COM1 at 9600 selected"
expect_quiet
expect_map ""
judge

new_case map-leads-nowhere
ln -s /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 "$config/tk47m-console/ports/com1"
echo /nonexistent/ttyUSB7 >"$config/tk47m-console/ports/com2"
mkdir "$config/tk47m-console/ports/com4"
run_case --
expect_status 0
expect_file devices com3
expect_file settings "$(selected 0 5)"
expect_said "no entry leads to a device (3 entries); the simulator takes COM3"
expect_said "mapped as COM3 at 9600 baud"
expect_map "com1 com2 com4 "
judge

new_case settings-kept
printf '[Config]\nComPort=2\nBaudrate=7\n' >"$config/tk47m-console/tk47m-console.ini"
run_case --
expect_status 0
expect_file devices com1
expect_file settings "$(selected 2 7)"
grep -qF "first start" "$out/stdout" && fail_case "said 'first start' with settings saved"
judge

new_case map-leads-to-a-device
# Only looked at (is it a character device?), never opened.
ln -s /dev/null "$config/tk47m-console/ports/com2"
run_case --
expect_status 0
expect_file devices com2
expect_said "leads to com2 -> "
[ ! -s "$out/settings" ] || fail_case "settings written without the simulator"
judge

new_case ctrl-c
interrupt_case QT_QPA_PLATFORM=offscreen
expect_status 0
expect_quiet
expect_map ""
judge

# The security types the VNC server at the printed port offers, as numbers
# (RFB 3.8: 1 is none, 2 VNC authentication).
vnc_security_types() {
    local port
    port=$(sed -n 's/.*VNC viewer at localhost:\([0-9]*\).*/\1/p' "$out/stdout")
    [ -n "$port" ] || { fail_case "no VNC port printed"; return; }
    python3 - "$port" >"$out/vnc-types" 2>&1 <<'PY' || fail_case "VNC handshake failed: $(cat "$out/vnc-types")"
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20) as s:
    def take(n):
        data = b""
        while len(data) < n:
            chunk = s.recv(n - len(data))
            if not chunk:
                raise SystemExit("connection closed")
            data += chunk
        return data
    take(12)
    s.sendall(b"RFB 003.008\n")
    count = take(1)[0]
    print(" ".join(str(t) for t in take(count)))
PY
}

# The console on the private X server: the script closes it while its
# server is still up. HOME is empty and there is no session bus, as in a
# plain login over SSH.
new_case ctrl-c-private-screen
home=$work/$name/home
mkdir "$home"
STUB_WAIT=x-server WHILE_RUNNING=vnc_security_types interrupt_case -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    -u DBUS_SESSION_BUS_ADDRESS -u XDG_CACHE_HOME HOME="$home"
expect_status 0
expect_quiet
expect_said "view it with a VNC viewer at localhost:"
grep -qE 'localhost:[0-9]+, password [A-Za-z0-9_-]{8} ' "$out/stdout" || fail_case "no password of eight characters printed"
[ -n "$(cat "$out/display")" ] || fail_case "the console had no DISPLAY"
expect_file x-server alive
expect_file vnc-types 2
bus=$(cat "$out/bus")
[[ $bus == unix:path=* ]] || fail_case "the console had no private session bus: '$bus'"
if command -v dbus-send >/dev/null; then
    expect_file bus-state answers
fi
socket=${bus#unix:path=}
socket=${socket%%,*}
[ ! -e "$socket" ] || fail_case "the bus's socket $socket is left"
left=$(find "$home" -mindepth 1 | head -5)
[ -z "$left" ] || fail_case "left in HOME: $left"
expect_map ""
judge

[ "$failures" -eq 0 ]
