#!/usr/bin/env bash
# tk47m serve under load: LINES simulators on ptys with UNITS units each at
# BAUD, every unit polled every second, published to a mosquitto of its own
# on a free loopback port. Prints what the service's own metrics and /proc
# say over SECONDS_RUN: readings per second, exchanges by result, CPU of one
# core, resident memory; then the broker is stopped for OUTAGE seconds and
# started again, and the time to drain the queue is taken, with the drops
# (which must be 0). Asserts nothing and is not part of the tests.
#
# Apart from the service, two clocks (bench/serve_watch.py): every
# simulator logs each frame (--verbose), each log line stamped as it is
# read by a process of its own, so a reply's last byte has a time of its
# own; and a subscriber of the broker stamps each reading as it comes.
# From them: each line's cycle (its first request to its last reply), the
# time from a reading's last reply to the broker's delivery, and readings
# lost or twice (by seq).
# The figures go to stdout as "key=value" lines for bench/serve-rows.sh.
#
#   bash bench/serve-soak.sh [BUILD_DIR]
#   LINES=16 UNITS=32 BAUD=115200 SECONDS_RUN=60 OUTAGE=30 bash bench/serve-soak.sh
#   KEEP_WORK=1 bash bench/serve-soak.sh   # the logs and stamps kept, the folder named on stderr
set -euo pipefail

build=${1:-build}
lines=${LINES:-16}
units=${UNITS:-32}
baud=${BAUD:-115200}
run=${SECONDS_RUN:-60}
outage=${OUTAGE:-30}
# A 10-minute outage at 512 readings a second is 307,200 readings.
queue_limit=${QUEUE_LIMIT:-400000}
here=$(cd "$(dirname "$0")" && pwd)
tool=$build/src/cli/tk47m
sim=$build/sim/tk47m-sim
if [ ! -x "$tool" ] || [ ! -x "$sim" ]; then
    echo "build $build first (tk47m, tk47m-sim)" >&2
    exit 2
fi

work=$(mktemp -d)
pids=()
broker=
watcher=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${pids[@]}" $broker $watcher; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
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
max_queued_messages 0
user $(id -un)
log_dest file $work/mosquitto.log
EOF
start_watcher() {
    python3 "$here/serve_watch.py" watch "$mqtt_port" "$work/watched$1.txt" &
    watcher=$!
}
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
start_watcher 1

# A stamping process a simulator: one for all of them falls behind on a
# loaded machine, and a late stamp shows as a long cycle and a short
# latency.
for line in $(seq 1 "$lines"); do
    mkfifo "$work/sim$line.log"
    python3 "$here/serve_watch.py" stamp "$work/stamps$line.txt" $((line - 1)) "$work/sim$line.log" &
    pids+=($!)
done

stations=$(seq -s, 1 "$units")
names=()
{
    echo "state_folder = \"$work/state\""
    echo "queue_limit = $queue_limit"
    echo "[mqtt]"
    echo "url = \"mqtt://127.0.0.1:$mqtt_port\""
    echo "[prometheus]"
    echo "listen = \"127.0.0.1:$metrics_port\""
} >"$work/serve.toml"
for line in $(seq 1 "$lines"); do
    "$sim" --verbose --station "$stations" --baud "$baud" >"$work/sim$line.out" 2>"$work/sim$line.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/sim$line.out" ] && break; sleep 0.05; done
    names+=("\"line$line\"")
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
echo "{\"lines\": [$(IFS=,; echo "${names[*]}")]}" >"$work/run.json"

"$tool" serve --config "$work/serve.toml" 2>"$work/serve.log" &
serve=$!
pids+=("$serve")

metrics() {
    curl -s "http://127.0.0.1:$metrics_port/metrics"
}
metric() {
    metrics | awk -v name="$1" '$1 == name { print $2 }'
}
answers() {
    metrics | awk '/^tk47m_requests_total/ && /result="answer"/ { n += $2 } END { print n + 0 }'
}
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$serve/stat"
}
seconds_since() {
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
}
sleep 3 # every line open, the broker connected
ticks_per_second=$(getconf CLK_TCK)
answers_before=$(answers)
ticks_before=$(cpu_ticks)
sleep "$run"
answers_after=$(answers)
ticks_after=$(cpu_ticks)
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$serve/status")
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$serve/status")

echo "lines=$lines units=$units baud=$baud seconds=$run"
echo "exchanges_per_second=$(((answers_after - answers_before) / run))"
echo "cpu_percent=$(awk -v t=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v s="$run" 'BEGIN { printf "%.2f", 100 * t / hz / s }')"
echo "rss_mb=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }') peak_mb=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
echo "no_answers=$(metrics | awk '/^tk47m_requests_total/ && !/result="answer"/ { n += $2 } END { print n + 0 }')"

if [ "$outage" -gt 0 ]; then
    kill "$broker"
    wait "$broker" 2>/dev/null || true
    # The subscriber ends by itself at the broker's close, once it has taken
    # what the broker sent it: a reading the broker acknowledged and passed
    # on just before it stopped is not counted lost for a reader killed with it.
    for _ in $(seq 100); do kill -0 "$watcher" 2>/dev/null || break; sleep 0.05; done
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    sleep "$outage"
    queued=$(metric tk47m_mqtt_queue_length)
    start=$(date +%s.%N)
    start_broker
    start_watcher 2
    # Connected again: the service's back-off after a long outage.
    while [ "$(metric tk47m_mqtt_connected)" != 1 ]; do sleep 0.05; done
    reconnected=$(seconds_since "$start")
    # Drained: no more waiting than the readings of one line's burst.
    while [ "$(metric tk47m_mqtt_queue_length)" -gt "$units" ]; do sleep 0.05; done
    echo "outage_seconds=$outage queued=$queued reconnect_s=$reconnected drained_s=$(seconds_since "$start") dropped=$(metric tk47m_mqtt_queue_dropped_total)"
    sleep 3 # the last of the queue and some live readings through
fi
kill "$watcher"
wait "$watcher" 2>/dev/null || true
watcher=

# The stamps of the simulators' logs, up to now: they keep running.
sleep 0.5
python3 "$here/serve_watch.py" report "$work" | python3 -c 'import json, sys; [print("%s=%s" % kv) for kv in json.load(sys.stdin).items()]'
