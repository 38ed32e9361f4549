#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them side by side in one go:
# the codec (Google Benchmark), then the whole console on the real Qt Serial
# Port backend against the simulator, and Debian's mbpoll on the same line
# as its floor. Prints one markdown table of goals and figures, and the
# machine it ran on. Takes about two minutes; not part of CI.
#
#   bash scripts/bench.sh [BUILD_DIR]     (default: build-bench)
#   BENCH_SAMPLES=10 bash scripts/bench.sh   fewer clicks per latency row
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
SAMPLES=${BENCH_SAMPLES:-30}
STARTS=10          # processes per start-up row
IDLE_SECONDS=10
MONITOR_LINES=100000

for tool in cmake ninja mbpoll awk; do
    command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing (scripts/install-deps.sh, apt-get install mbpoll)" >&2; exit 1; }
done

echo "Building benchmarks (Release) in $BUILD ..." >&2
# Other work on the machine shows in the figures: the load is printed with them.
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK47_BUILD_BENCH=ON -DTK47_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tk47-bench-codec tk47-bench-console tk47m-sim >/dev/null

CODEC=$BUILD/bench/tk47-bench-codec
DRIVER=$BUILD/bench/tk47-bench-console
SIM=$BUILD/sim/tk47m-sim

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tk47-bench.XXXXXX")
SIM_PID=
cleanup() {
    [[ -n $SIM_PID ]] && kill -TERM "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# Everything the console reads or writes per user stays in this run's folder.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Starts the simulator as COM1 in the port map of config home $1, at rate $2;
# sets SIM_PID and SIM_PATH (the slave side, its first line of output).
start_sim() {
    mkdir -p "$1"
    XDG_CONFIG_HOME=$1 "$SIM" --port 1 --baud "$2" >"$WORK/sim.out" 2>"$WORK/sim.err" &
    SIM_PID=$!
    SIM_PATH=
    for _ in $(seq 100); do
        SIM_PATH=$(head -n 1 "$WORK/sim.out")
        [[ -n $SIM_PATH ]] && return 0
        sleep 0.05
    done
    echo "bench.sh: the simulator did not start:" >&2
    cat "$WORK/sim.err" >&2
    exit 1
}

stop_sim() {
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
}

# Value of key $1 in the driver's output file $2.
val() { sed -n "s/^$1=//p" "$2" | head -n 1; }
# Arithmetic with decimals: calc FORMAT EXPRESSION.
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# Median and worst of a file of numbers, one a line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { sort -g "$1" | tail -n 1; }
met() { awk "BEGIN { print ($1) ? \"yes\" : \"**no**\" }"; }

ROWS=$WORK/rows.md
row() { printf '| %s | %s | %s | %s | %s |\n' "$@" >>"$ROWS"; }

# --- codec ---------------------------------------------------------------
echo "Codec ..." >&2
"$CODEC" --benchmark_min_time=0.5 --benchmark_format=csv >"$WORK/codec.csv" 2>/dev/null
per_second() { awk -F, -v name="\"$1\"" '$1 == name { print $7 }' "$WORK/codec.csv"; }
ns_each() { awk -F, -v name="\"$1\"" '$1 == name { print $4 }' "$WORK/codec.csv"; }

# The fastest line of the baud list, 921600 bit/s at 10 bits a byte, carries
# at most this many frames a second: the codec must keep ahead of it.
line_frames() { calc '%.0f' "921600 / 10 / $1"; }
codec_row() { # benchmark, what, frame bytes
    local rate ns goal
    rate=$(per_second "$1")
    ns=$(ns_each "$1")
    goal=$(line_frames "$3")
    row "Codec: $2" "≥ $goal frames/s (a full 921600 bit/s line)" \
        "$(calc '%.2f' "$rate / 1e6") M frames/s ($(calc '%.0f' "$ns") ns each)" \
        "$(calc '%.0f' "$rate / $goal")× ahead" "$(met "$rate >= $goal")"
}

# --- start-up ------------------------------------------------------------
echo "Start-up ..." >&2
# What the splash hands over to: the window's construction and Load() with
# its 100 probes. Met when the worst start is under the goal; "median only"
# when a start or two on a busy machine went over.
startup_rows() { # label, config home
    : >"$WORK/start.txt"
    : >"$WORK/load.txt"
    for _ in $(seq "$STARTS"); do
        XDG_CONFIG_HOME=$2 "$DRIVER" startup >"$WORK/start.out" 2>>"$WORK/driver.err"
        val total_ms "$WORK/start.out" >>"$WORK/start.txt"
        val load_ms "$WORK/start.out" >>"$WORK/load.txt"
    done
    local med bad verdict
    med=$(median "$WORK/start.txt")
    bad=$(worst "$WORK/start.txt")
    verdict=$(awk "BEGIN { print ($bad < 50) ? \"yes\" : ($med < 50) ? \"median only\" : \"**no**\" }")
    row "Start-up: window construction + Load(), $1 ($STARTS starts)" "< 50 ms" \
        "median $(calc '%.1f' "$med") ms, worst $(calc '%.1f' "$bad") ms (Load alone: median $(calc '%.1f' "$(median "$WORK/load.txt")"), worst $(calc '%.1f' "$(worst "$WORK/load.txt")") ms; system asked for its ports $(val system_listings "$WORK/start.out" | cut -d. -f1)× per Load; $(val ports_listed "$WORK/start.out" | cut -d. -f1) port(s) offered)" \
        "$(calc '%.2f' "$med / 50") median, $(calc '%.2f' "$bad / 50") worst" "$verdict"
}
mkdir -p "$WORK/empty/tk47m-console/ports"
startup_rows "empty port map (system list)" "$WORK/empty"
SYSTEM_PORTS=$(val system_ports "$WORK/start.out" | cut -d. -f1)
SYSTEM_LIST_MS=$(val system_list_ms "$WORK/start.out")
QT_VERSION=$(val qt_version "$WORK/start.out")

start_sim "$WORK/one" 9600
startup_rows "port map with one entry" "$WORK/one"

# --- resident memory and idle cost, on the open simulated port ------------
echo "Resident memory, idle cost ($IDLE_SECONDS s) ..." >&2
XDG_CONFIG_HOME=$WORK/one "$DRIVER" rss >"$WORK/rss.out" 2>>"$WORK/driver.err"
RSS_KB=$(val rss_kb "$WORK/rss.out")
row "Resident memory, window shown after load (VmRSS)" "< 80 MB" \
    "$(calc '%.1f' "$RSS_KB / 1024") MB (peak $(calc '%.1f' "$(val hwm_kb "$WORK/rss.out") / 1024") MB)" \
    "$(calc '%.2f' "$RSS_KB / 1024 / 80")" "$(met "$RSS_KB / 1024 < 80")"

XDG_CONFIG_HOME=$WORK/one "$DRIVER" idle --baud 9600 --seconds "$IDLE_SECONDS" >"$WORK/idle.out" 2>>"$WORK/driver.err"
IDLE=$(val cpu_percent "$WORK/idle.out")
row "Idle cost, port open, ${IDLE_SECONDS} s of polling (getrusage)" "< 0.5 % of one core" \
    "$(calc '%.2f' "$IDLE") % ($(calc '%.1f' "$(val cpu_ms "$WORK/idle.out")") ms CPU, $(val poll_ticks "$WORK/idle.out" | cut -d. -f1) poll ticks)" \
    "$(calc '%.2f' "$IDLE / 0.5")" "$(met "$IDLE < 0.5")"
stop_sim

# --- reply latency, and mbpoll on the same line ---------------------------
# "median/worst" of one stage of the cycle in the latency output.
part() { echo "$(calc '%.0f' "$(val "$1_median_ms" "$WORK/lat.out")")/$(calc '%.0f' "$(val "$1_worst_ms" "$WORK/lat.out")")"; }
# What starting an mbpoll process costs without a request, to read its
# figures by.
: >"$WORK/mbstart.txt"
for _ in $(seq 10); do
    start=$(date +%s%N)
    mbpoll -V >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" >>"$WORK/mbstart.txt"
done
MBPOLL_START=$(calc '%.1f' "$(median "$WORK/mbstart.txt") / 1000")
# Design bound: request and reply on the wire (10 bits a byte), at most
# 150 ms until the silence is seen, the 300 ms reply timer; goal: + 5 ms.
for baud in 9600 115200; do
    start_sim "$WORK/line$baud" "$baud"
    for case in "Command8 1 7 CH1" "Command12 8 21 CH1..CH8"; do
        read -r button registers reply_bytes boxes <<<"$case"
        echo "Latency $button at $baud ($SAMPLES clicks) ..." >&2
        XDG_CONFIG_HOME=$WORK/line$baud "$DRIVER" latency --button "$button" --baud "$baud" --samples "$SAMPLES" \
            >"$WORK/lat.out" 2>>"$WORK/driver.err"
        bound=$(calc '%.1f' "(8 + $reply_bytes) * 10 * 1000 / $baud + 150 + 300")
        goal=$(calc '%.1f' "$bound + 5")
        med=$(val median_ms "$WORK/lat.out")
        bad=$(val worst_ms "$WORK/lat.out")
        shown=$(val samples "$WORK/lat.out" | cut -d. -f1)
        row "Reply latency $button ($boxes) at $baud, click to value shown, $shown of $SAMPLES shown" \
            "every reply ≤ $goal ms (bound $bound + 5)" \
            "median $(calc '%.1f' "$med") ms, worst $(calc '%.1f' "$bad") ms (median/worst: click to first read $(part click_to_read), read to quiet $(part read_to_quiet), quiet to shown $(part quiet_to_shown))" \
            "$(calc '%.2f' "$med / $goal") median, $(calc '%.2f' "$bad / $goal") worst" \
            "$(awk "BEGIN { print ($bad <= $goal && $shown == $SAMPLES) ? \"yes\" : ($med <= $goal) ? \"median only\" : \"**no**\" }")"

        # The same request from a Modbus master nobody here wrote; a whole
        # mbpoll process per request, so its start is in the figure.
        : >"$WORK/mbpoll.txt"
        failures=0
        for _ in $(seq "$SAMPLES"); do
            start=$(date +%s%N)
            mbpoll -m rtu -a 1 -b "$baud" -P none -t 4 -r 41 -c "$registers" -1 -o 1 "$SIM_PATH" >/dev/null 2>&1 \
                || failures=$((failures + 1))
            end=$(date +%s%N)
            echo "$(( (end - start) / 1000 ))" >>"$WORK/mbpoll.txt"
        done
        floor=$(calc '%.1f' "$(median "$WORK/mbpoll.txt") / 1000")
        row "mbpoll, same request ($registers register(s)) at $baud: the line's floor, $((SAMPLES - failures)) of $SAMPLES answered" \
            "—" "median $floor ms, worst $(calc '%.1f' "$(worst "$WORK/mbpoll.txt") / 1000") ms per run ($MBPOLL_START ms of it starting the process)" \
            "console median $(calc '%.0f' "$med / $floor")× the floor" "—"
    done
    stop_sim
done

# --- monitor -------------------------------------------------------------
echo "Monitor ($MONITOR_LINES lines) ..." >&2
"$DRIVER" monitor --lines "$MONITOR_LINES" --events-every 100 >"$WORK/mon.out" 2>>"$WORK/driver.err"
GROWTH=$(val last_over_first "$WORK/mon.out")
row "Monitor: AppendMonitor, last 10,000 of $MONITOR_LINES against the first 10,000" "flat, ≤ 1.5×" \
    "$(calc '%.1f' "$(val first_us_per_line "$WORK/mon.out")") → $(calc '%.1f' "$(val last_us_per_line "$WORK/mon.out")") µs per line (median of 100-line batches; means $(calc '%.1f' "$(val first_mean_us_per_line "$WORK/mon.out")") → $(calc '%.1f' "$(val last_mean_us_per_line "$WORK/mon.out")"))" \
    "$(calc '%.2f' "$GROWTH")" "$(met "$GROWTH <= 1.5")"
row "Monitor: memory taken by $MONITOR_LINES lines (RSS delta)" "—" \
    "$(calc '%.1f' "$(val rss_delta_kb "$WORK/mon.out") / 1024") MB ($(calc '%.0f' "$(val bytes_per_line "$WORK/mon.out")") bytes per line, $(val paragraphs "$WORK/mon.out" | cut -d. -f1) paragraphs)" "—" "—"

codec_row BM_BuildRequestFrame "BuildRequestFrame, 6-byte request" 8
codec_row BM_CheckFrameCrc "CheckFrameCrc, 21-byte reply" 21
codec_row BM_BytesToHexText "BytesToHexText, 21-byte reply" 21

# --- the table -----------------------------------------------------------
CPU=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo
echo "| Measure | Goal | Measured | Ratio | Met |"
echo "|---|---|---|---|---|"
cat "$ROWS"
echo
echo "Machine: $CPU, $(grep -c '^processor' /proc/cpuinfo) logical cores ($(nproc) usable), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); Qt $QT_VERSION, $(uname -sr); QT_QPA_PLATFORM=offscreen; load average $LOAD_BEFORE before the run, $(cut -d' ' -f1-3 /proc/loadavg) after; the simulator on a pseudo-terminal; system serial ports listed: $SYSTEM_PORTS (one list costs $(calc '%.1f' "$SYSTEM_LIST_MS") ms)."
echo "Ratio: measured / goal (≤ 1 meets an upper bound), for the median and for the worst where both are given. A pseudo-terminal moves bytes at once, so the wire time inside each bound is slack the console does not spend here."
