#!/usr/bin/env bash
# tk47m serve under load: LINES simulators on ptys with UNITS units each at
# BAUD, every unit polled every second, published to a mosquitto of its own
# on a free loopback port. Prints what the service's own metrics and /proc
# say over SECONDS: readings per second, exchanges by result, CPU of one
# core, resident memory; then the broker is stopped for OUTAGE seconds and
# started again, and the time to drain the queue is taken, with the drops
# (which must be 0). Asserts nothing and is not part of the tests. The
# simulators answer at once whatever the rate (a pty keeps no time), so the
# cycle is not compared with the wire time here.
#
#   bash bench/serve-soak.sh [BUILD_DIR]
#   LINES=16 UNITS=32 BAUD=115200 SECONDS_RUN=60 OUTAGE=30 bash bench/serve-soak.sh
set -euo pipefail

build=${1:-build}
lines=${LINES:-16}
units=${UNITS:-32}
baud=${BAUD:-115200}
run=${SECONDS_RUN:-60}
outage=${OUTAGE:-30}
tool=$build/src/cli/tk47m
sim=$build/sim/tk47m-sim
if [ ! -x "$tool" ] || [ ! -x "$sim" ]; then
    echo "build $build first (tk47m, tk47m-sim)" >&2
    exit 2
fi

work=$(mktemp -d)
pids=()
broker=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${pids[@]}" $broker; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
mqtt_port=$(free_port)
metrics_port=$(free_port)
cat >"$work/mosquitto.conf" <<EOF
listener $mqtt_port 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
log_dest file $work/mosquitto.log
EOF
start_broker() {
    mosquitto -c "$work/mosquitto.conf" >/dev/null 2>&1 &
    broker=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null && return 0
        sleep 0.05
    done
    echo "mosquitto did not start" >&2
    exit 1
}
start_broker

stations=$(seq -s, 1 "$units")
{
    echo "state_folder = \"$work/state\""
    echo "[mqtt]"
    echo "url = \"mqtt://127.0.0.1:$mqtt_port\""
    echo "[prometheus]"
    echo "listen = \"127.0.0.1:$metrics_port\""
} >"$work/serve.toml"
for line in $(seq 1 "$lines"); do
    "$sim" --station "$stations" --baud "$baud" >"$work/sim$line.out" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/sim$line.out" ] && break; sleep 0.05; done
    cat >>"$work/serve.toml" <<EOF
[[line]]
name = "line$line"
port = "$(head -1 "$work/sim$line.out")"
baud = $baud
stations = "1-$units"
interval = 1
timeout = 100
EOF
done

"$tool" serve --config "$work/serve.toml" 2>"$work/serve.log" &
serve=$!
pids+=("$serve")

metric() {
    curl -s "http://127.0.0.1:$metrics_port/metrics" | awk -v name="$1" '$1 == name { print $2 }'
}
answers() {
    curl -s "http://127.0.0.1:$metrics_port/metrics" | awk '/^tk47m_requests_total/ && /result="answer"/ { n += $2 } END { print n + 0 }'
}
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$serve/stat"
}
sleep 3 # every line open, the broker connected
ticks_per_second=$(getconf CLK_TCK)
answers_before=$(answers)
ticks_before=$(cpu_ticks)
sleep "$run"
answers_after=$(answers)
ticks_after=$(cpu_ticks)
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$serve/status")

echo "tk47m serve: $lines lines x $units units at $baud bit/s, every second, for $run s"
echo "  exchanges answered: $(((answers_after - answers_before) / run)) /s (2 a reading: temperatures, then module temperature and ID)"
echo "  CPU: $(awk -v t=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v s="$run" 'BEGIN { printf "%.2f", 100 * t / hz / s }') % of one core"
echo "  resident memory: $((rss / 1024)) MB"
curl -s "http://127.0.0.1:$metrics_port/metrics" | grep '^tk47m_requests_total' | awk '$2 > 0 { print "  " $0 }'

kill "$broker"
wait "$broker" 2>/dev/null || true
sleep "$outage"
queued=$(metric tk47m_mqtt_queue_length)
start=$(date +%s.%N)
start_broker
while [ "$(metric tk47m_mqtt_queue_length)" != 0 ]; do sleep 0.1; done
end=$(date +%s.%N)
echo "  broker away $outage s: $queued readings queued, drained in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s after its return, $(metric tk47m_mqtt_queue_dropped_total) dropped"
