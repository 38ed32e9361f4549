#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them side by side in one go:
# the codec (Google Benchmark), then the whole console on the real Qt Serial
# Port backend against the simulator, and Debian's mbpoll on the same line
# as its floor; then the command-line tool tk47m beside mbpoll, against the
# simulator and against a pymodbus responder, its detection beside the
# console's, and a watch soak; then the trend window through a day. Prints
# one markdown table of goals and figures, and the machine it ran on. Takes
# about eight minutes (three and a half of them the trend's day); not part
# of CI.
#
#   bash scripts/bench.sh [BUILD_DIR]     (default: build-bench)
#   BENCH_SAMPLES=10 bash scripts/bench.sh   fewer clicks per latency row
#   BENCH_RUNS=50                            processes per tk47m/mbpoll row (default 30)
#   BENCH_SOAK_SECONDS=600                   the 10-minute watch soak (default 30 s)
#   BENCH_ONLY=console|cli|detect|trend|scan only the console's rows, only tk47m's (and the
#                                            console's detection), only the detection rows,
#                                            only the trend's, or only tk47m scan's
#   BENCH_TREND_HOURS=6                      a shorter day for the trend window (default 24)
#   BENCH_SCAN_RUNS=5                        runs per tk47m scan row (default 3, 17 s each; with
#                                            --turnaround auto 17 s silent, about 5 s with units)
#   BENCH_DETECT_RUNS=10                     runs per console detection row (default 5)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
SAMPLES=${BENCH_SAMPLES:-30}
STARTS=10          # processes per start-up row
IDLE_SECONDS=10
MONITOR_LINES=100000
RUNS=${BENCH_RUNS:-30}
SOAK_SECONDS=${BENCH_SOAK_SECONDS:-30}
ONLY=${BENCH_ONLY:-all}
want() { [[ $ONLY == all || $ONLY == "$1" ]]; }

for tool in cmake ninja mbpoll awk socat hyperfine; do
    command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing (bash scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done

echo "Building benchmarks (Release) in $BUILD ..." >&2
# Other work on the machine shows in the figures: the load is printed with them.
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK47_BUILD_BENCH=ON -DTK47_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tk47-bench-codec tk47-bench-console tk47-bench-trend tk47-bench-trendwindow tk47m-sim >/dev/null
# The command-line tool is timed when the tree has it.
TOOL=
if ninja -C "$BUILD" -t targets all 2>/dev/null | grep '^tk47m:' >/dev/null; then   # not -q: an early exit fails the pipe
    cmake --build "$BUILD" --target tk47m >/dev/null
    TOOL=$BUILD/src/cli/tk47m
fi

CODEC=$BUILD/bench/tk47-bench-codec
DRIVER=$BUILD/bench/tk47-bench-console
SIM=$BUILD/sim/tk47m-sim
RESPONDER=$ROOT/tests/responder/pymodbus_responder.py

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tk47-bench.XXXXXX")
SIM_PID=
CHILDREN=()        # socat pairs, responders and extra simulators, by pid
cleanup() {
    [[ -n $SIM_PID ]] && kill -TERM "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    for pid in "${CHILDREN[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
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

SYSTEM_PORTS="not measured"
SYSTEM_LIST_MS=0
QT_VERSION=$(qtpaths6 --qt-version 2>/dev/null || echo unknown)

# The console's rows.
if want console; then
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
    # Goals: the request and the reply on the wire (10 bits a byte), + 15 ms
    # at the median and + 60 ms at worst; at 115200 a median of 20 ms.
    for baud in 9600 115200; do
        start_sim "$WORK/line$baud" "$baud"
        for case in "Command8 1 7 CH1" "Command12 8 21 CH1..CH8"; do
            read -r button registers reply_bytes boxes <<<"$case"
            echo "Latency $button at $baud ($SAMPLES clicks) ..." >&2
            XDG_CONFIG_HOME=$WORK/line$baud "$DRIVER" latency --button "$button" --baud "$baud" --samples "$SAMPLES" \
                >"$WORK/lat.out" 2>>"$WORK/driver.err"
            wire=$(calc '%.1f' "(8 + $reply_bytes) * 10 * 1000 / $baud")
            goal=$(calc '%.1f' "$wire + 15")
            worst_goal=$(calc '%.1f' "$wire + 60")
            if [[ $baud == 115200 ]]; then goal=20; fi
            med=$(val median_ms "$WORK/lat.out")
            bad=$(val worst_ms "$WORK/lat.out")
            shown=$(val samples "$WORK/lat.out" | cut -d. -f1)
            row "Reply latency $button ($boxes) at $baud, click to value shown, $shown of $SAMPLES shown" \
                "median ≤ $goal ms, worst ≤ $worst_goal ms (wire $wire ms)" \
                "median $(calc '%.1f' "$med") ms, worst $(calc '%.1f' "$bad") ms (median/worst: click to first read $(part click_to_read), read to shown $(part read_to_shown))" \
                "$(calc '%.2f' "$med / $goal") median, $(calc '%.2f' "$bad / $worst_goal") worst" \
                "$(awk "BEGIN { print ($bad <= $worst_goal && $med <= $goal && $shown == $SAMPLES) ? \"yes\" : ($med <= $goal) ? \"median only\" : \"**no**\" }")"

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
                "console median $(calc '%.2f' "$med / $floor")× the floor" "—"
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
fi

# --- tk47m, the command-line tool, beside mbpoll --------------------------
# Every figure here is a whole process, start to exit, timed by hyperfine
# (no shell between), against mbpoll's process for the same or a smaller
# request on the same line in the same run.

# A socat pty pair: NEAR is opened by the master (tk47m, mbpoll), FAR by the
# responder or by nobody (a line that opens and never answers). Sets
# PAIR_NEAR and PAIR_FAR.
start_pair() { # name
    PAIR_NEAR=$WORK/$1-near
    PAIR_FAR=$WORK/$1-far
    socat -d -d "pty,raw,echo=0,link=$PAIR_NEAR" "pty,raw,echo=0,link=$PAIR_FAR" 2>"$WORK/$1-socat.log" &
    CHILDREN+=($!)
    wait_for_text "$WORK/$1-socat.log" "starting data transfer loop" "socat pair $1"
}

# Waits up to 10 s for text $2 in file $1.
wait_for_text() { # file, text, what
    for _ in $(seq 200); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "bench.sh: $3 did not start:" >&2
    cat "$1" >&2
    exit 1
}

# The pymodbus responder (tests/responder) on the far end of pair $1.
start_responder() { # name, flags...
    local name=$1
    shift
    /usr/bin/python3 "$RESPONDER" --port "$WORK/$name-far" "$@" >"$WORK/$name-responder.log" 2>&1 &
    CHILDREN+=($!)
    wait_for_text "$WORK/$name-responder.log" "^ready" "the pymodbus responder"
}

# A simulator as COM<port> in config home $1 at rate $3; sets UNIT_PID and
# UNIT_PATH.
start_unit() { # config home, port, baud
    mkdir -p "$1"
    XDG_CONFIG_HOME=$1 "$SIM" --port "$2" --baud "$3" >"$WORK/unit$2.out" 2>"$WORK/unit$2.err" &
    UNIT_PID=$!
    CHILDREN+=("$UNIT_PID")
    wait_for_text "$WORK/unit$2.out" "^/" "the simulator as COM$2"
    UNIT_PATH=$(head -n 1 "$WORK/unit$2.out")
}
stop_unit() {
    kill -TERM "$UNIT_PID" 2>/dev/null || true
    wait "$UNIT_PID" 2>/dev/null || true
}

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max (seconds).
hf_ms() { awk -F, -v name="$2" -v col="$3" 'NR > 1 && $1 == name { printf "%.1f", $col * 1000 }' "$1"; }

# Times commands (name, command line; ...) $RUNS times each into $WORK/$1.csv.
# A command that fails once is reported and leaves the row without figures.
time_runs() { # tag, runs, name1, cmd1, name2, cmd2 ...
    local tag=$1 runs=$2
    shift 2
    local args=()
    while (($#)); do
        args+=(-n "$1" "$2")
        shift 2
    done
    rm -f "$WORK/$tag.csv"
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$WORK/$tag.csv" "${args[@]}" \
        >"$WORK/$tag.hyperfine" 2>&1 || rm -f "$WORK/$tag.csv"
}
# A row for timings that hyperfine gave up on (a run that failed).
timed() { # tag, label
    [[ -f $WORK/$1.csv ]] && return 0
    row "$2" "—" "not measured: a timed run failed: $(tail -c 300 "$WORK/$1.hyperfine" | tr '\n|' '  ')" "—" "—"
    return 1
}

# Row of a one-process request against mbpoll's: goal is a share of mbpoll's
# median on the same line; "median only" when the worst runs go over.
versus_row() { # tag, label, share of mbpoll, what mbpoll asked[, note]
    local med bad mmed mbad note=${5:+; $5}
    med=$(hf_ms "$WORK/$1.csv" tk47m 4)
    bad=$(hf_ms "$WORK/$1.csv" tk47m 8)
    mmed=$(hf_ms "$WORK/$1.csv" mbpoll 4)
    mbad=$(hf_ms "$WORK/$1.csv" mbpoll 8)
    row "$2, $RUNS runs each" "≤ $3 × mbpoll's time ($4)" \
        "tk47m median $med ms, worst $bad ms; mbpoll median $mmed ms, worst $mbad ms$note" \
        "$(calc '%.2f' "$med / $mmed") median, $(calc '%.2f' "$bad / $mbad") worst (goal $3)" \
        "$(awk "BEGIN { print ($bad / $mbad <= $3) ? \"yes\" : ($med / $mmed <= $3) ? \"median only\" : \"**no**\" }")"
}

# Checks that one run of the tool succeeds before it is timed; says why not.
tool_works() { # label, args...
    local label=$1
    shift
    if ! "$TOOL" "$@" >"$WORK/check.out" 2>"$WORK/check.err"; then
        row "$label" "—" "not measured: \`tk47m $*\` failed: $(head -c 200 "$WORK/check.err" | tr '\n|' '  ')" "—" "—"
        return 1
    fi
}

MBPOLL_ONE="-m rtu -b 9600 -P none -a 1 -r 2 -c 1 -1"
HAVE_PYMODBUS=no
/usr/bin/python3 -c "import pymodbus.server.async_io" 2>/dev/null && HAVE_PYMODBUS=yes

# The console's detection waits, from its own rule (AnswerWaitAt): for each
# rate of its list, the 8-byte probe and a 5-byte exception answer on the
# wire (10 bits a byte) plus the 50 ms turnaround, every port at once;
# 56000 has no line code and is passed over at once. Prints the waits in ms
# for the rates before $1 (all rates when $1 is 0).
console_waits_ms() { # stop at rate
    awk -v stop="$1" 'BEGIN {
        n = split("300 600 1200 2400 4800 9600 19200 38400 57600 115200", rate, " ")
        for (i = 1; i <= n && rate[i] != stop; ++i)
            total += 13 * 10 / rate[i] * 1000 + 50
        printf "%.0f\n", total
    }'
}

if want cli && [[ -z $TOOL ]]; then
    row "tk47m (command-line tool)" "—" "not measured: this tree has no tk47m target yet" "—" "—"
elif want cli; then
    export XDG_CONFIG_HOME=$WORK/cli-home
    mkdir -p "$XDG_CONFIG_HOME/tk47m-console/ports"

    # One register and the whole unit, against the simulator.
    echo "tk47m and mbpoll against the simulator ($RUNS runs each) ..." >&2
    start_unit "$WORK/cli-sim" 1 9600
    SIM_LINE="--port $UNIT_PATH --baud 9600 --station 1"
    # What starting each process costs without a request, to read the
    # figures by.
    time_runs start "$RUNS" tk47m "$TOOL --help" mbpoll "mbpoll -V"
    START_NOTE=
    if [[ -f $WORK/start.csv ]]; then
        START_NOTE="process start alone: tk47m $(hf_ms "$WORK/start.csv" tk47m 4) ms (\`--help\`), mbpoll $(hf_ms "$WORK/start.csv" mbpoll 4) ms (\`-V\`)"
    fi
    if tool_works "tk47m read station (simulator)" $SIM_LINE read station; then
        time_runs sim-one "$RUNS" tk47m "$TOOL $SIM_LINE read station" mbpoll "mbpoll $MBPOLL_ONE $UNIT_PATH"
        timed sim-one "tk47m read station (simulator)" && versus_row sim-one "tk47m read station against the simulator at 9600, whole process" 0.5 "same request, register 0x0001" "$START_NOTE"
    fi
    if tool_works "tk47m read all (simulator)" $SIM_LINE read all; then
        time_runs sim-all "$RUNS" tk47m "$TOOL $SIM_LINE read all" mbpoll "mbpoll $MBPOLL_ONE $UNIT_PATH"
        timed sim-all "tk47m read all (simulator)" && versus_row sim-all "tk47m read all (every block of the unit) against the simulator at 9600, whole process" 1.0 "one register"
    fi
    stop_unit

    # Through the simulator's Modbus TCP gateway, beside mbpoll -m tcp on the
    # same listener (mbpoll sleeps 20 ms after connecting, as on a line).
    echo "tk47m and mbpoll through the simulator's Modbus TCP listener ($RUNS runs each) ..." >&2
    "$SIM" --no-pty --listen tcp:0 >"$WORK/gateway.out" 2>"$WORK/gateway.err" &
    GATEWAY_PID=$!
    CHILDREN+=("$GATEWAY_PID")
    wait_for_text "$WORK/gateway.out" "^tcp://" "the simulator's Modbus TCP listener"
    GATEWAY=$(head -n 1 "$WORK/gateway.out")
    MBPOLL_TCP="-m tcp -a 1 -r 2 -c 1 -1 -p ${GATEWAY##*:} 127.0.0.1"
    if tool_works "tk47m read station (Modbus TCP)" --port "$GATEWAY" read station; then
        time_runs tcp-one "$RUNS" tk47m "$TOOL --port $GATEWAY read station" mbpoll "mbpoll $MBPOLL_TCP"
        timed tcp-one "tk47m read station (Modbus TCP)" && versus_row tcp-one "tk47m read station through the simulator's Modbus TCP listener, whole process" 0.5 "same request, register 0x0001"
    fi
    if tool_works "tk47m read all (Modbus TCP)" --port "$GATEWAY" read all; then
        time_runs tcp-all "$RUNS" tk47m "$TOOL --port $GATEWAY read all" mbpoll "mbpoll $MBPOLL_TCP"
        timed tcp-all "tk47m read all (Modbus TCP)" && versus_row tcp-all "tk47m read all through the simulator's Modbus TCP listener, whole process" 1.0 "one register"
    fi
    kill -TERM "$GATEWAY_PID" 2>/dev/null || true
    wait "$GATEWAY_PID" 2>/dev/null || true

    # The same against a responder nobody here wrote.
    if [[ $HAVE_PYMODBUS == yes ]]; then
        echo "tk47m and mbpoll against pymodbus ($RUNS runs each) ..." >&2
        start_pair pymodbus
        start_responder pymodbus
        PY_LINE="--port $PAIR_NEAR --baud 9600 --station 1"
        if tool_works "tk47m read station (pymodbus)" $PY_LINE read station; then
            time_runs py-one "$RUNS" tk47m "$TOOL $PY_LINE read station" mbpoll "mbpoll $MBPOLL_ONE $PAIR_NEAR"
            timed py-one "tk47m read station (pymodbus)" && versus_row py-one "tk47m read station against pymodbus (socat pty pair), whole process" 0.75 "same request, register 0x0001"
        fi
        if tool_works "tk47m read all (pymodbus)" $PY_LINE read all; then
            time_runs py-all "$RUNS" tk47m "$TOOL $PY_LINE read all" mbpoll "mbpoll $MBPOLL_ONE $PAIR_NEAR"
            timed py-all "tk47m read all (pymodbus)" && versus_row py-all "tk47m read all against pymodbus (socat pty pair), whole process" 1.0 "one register"
        fi
    else
        row "tk47m against pymodbus" "—" "not measured: /usr/bin/python3 has no pymodbus (python3-pymodbus, python3-serial-asyncio)" "—" "—"
    fi

    # Detection: silent lines (socat pairs with nothing behind) and one
    # simulated unit, all through the port map.
    PORTS=$XDG_CONFIG_HOME/tk47m-console/ports
    for n in 1 2 3; do
        start_pair "silent$n"
        ln -sfn "$PAIR_NEAR" "$PORTS/com$n"
    done
    DETECT_RUNS=$(( RUNS < 10 ? RUNS : 10 ))
    # Field $1 of the first JSON object in file $2 (a string or a number).
    json_field() { head -n 1 "$2" | sed -nE "s/.*\"$1\": *\"?([^,\"}]*).*/\1/p"; }
    detect_row() { # label, goal s, ports, unit's port, unit's baud, flags...
        local label=$1 goal=$2 ports=$3 port=$4 baud=$5
        shift 5
        echo "tk47m detect --ports $ports $*, unit on COM$port at $baud ($DETECT_RUNS runs) ..." >&2
        rm -f "$PORTS/com4"
        start_unit "$WORK/cli-home" "$port" "$baud"
        if tool_works "$label" --json detect --ports "$ports" "$@"; then
            local found=no
            # Exactly one unit reported, at its rate.
            if [[ $(grep -c . "$WORK/check.out") -eq 1 ]] && grep -Eq "\"baud\": *$baud[,}]" "$WORK/check.out"; then
                found=yes
            fi
            time_runs detect "$DETECT_RUNS" tk47m "$TOOL --json detect --ports $ports $*"
            if ! timed detect "$label"; then
                stop_unit
                return 0
            fi
            local med bad
            med=$(hf_ms "$WORK/detect.csv" tk47m 4)
            bad=$(hf_ms "$WORK/detect.csv" tk47m 8)
            row "$label, $DETECT_RUNS runs" "< $goal s, the unit found" \
                "median $(calc '%.2f' "$med / 1000") s, worst $(calc '%.2f' "$bad / 1000") s; found at $baud: $found ($(json_field port "$WORK/check.out") at $(json_field baud "$WORK/check.out"), station $(json_field station "$WORK/check.out"), ID $(json_field hardware_id "$WORK/check.out"))" \
                "$(calc '%.2f' "$med / 1000 / $goal") median, $(calc '%.2f' "$bad / 1000 / $goal") worst" \
                "$(awk "BEGIN { print ($bad / 1000 < $goal && \"$found\" == \"yes\") ? \"yes\" : ($med / 1000 < $goal) ? \"median only\" : \"**no**\" }")"
        fi
        stop_unit
    }
    # The case of the tests: COM1 and COM2 silent, the unit at 19200 on COM3.
    rm -f "$PORTS/com3"
    detect_row "tk47m detect --ports 1-3: COM1, COM2 silent, unit on COM3 at 19200" 1.5 1-3 3 19200
    ln -sfn "$WORK/silent3-near" "$PORTS/com3"
    for baud in 1200 19200 115200; do
        detect_row "tk47m detect --ports 1-4 at 8N1: COM1-COM3 silent, unit on COM4 at $baud" 1.5 1-4 4 "$baud"
    done
    for baud in 1200 19200 115200; do
        detect_row "tk47m detect --ports 1-4 --modes all: COM1-COM3 silent, unit on COM4 at $baud" 4 1-4 4 "$baud" --modes all
    done
fi

# The console's own detection ("自动查找", tk47-bench-console detect): every
# port at once, rate by rate from 300 bit/s, until the first answer. Four
# ports (COM1-COM3 socat pairs with nothing behind, the simulator as COM4 at
# 19200), and sixteen silent ones; one run a process, timed from the click.
if want cli || want detect; then
    CON_RUNS=${BENCH_DETECT_RUNS:-5}
    CON_HOME=$WORK/console-detect
    CON_PORTS=$CON_HOME/tk47m-console/ports
    mkdir -p "$CON_PORTS"
    for n in $(seq 16); do
        [[ -e $WORK/silent$n-near ]] || start_pair "silent$n"
    done
    console_detect_row() { # label, goal s, port found (0: none), rate found, waits ms, before
        local label=$1 goal=$2 port=$3 baud=$4 waits=$5 before=$6 found=yes
        : >"$WORK/cdetect-ms"
        for run in $(seq "$CON_RUNS"); do
            XDG_CONFIG_HOME=$CON_HOME "$DRIVER" detect >"$WORK/cdetect$run.out" 2>>"$WORK/driver.err"
            val total_ms "$WORK/cdetect$run.out" >>"$WORK/cdetect-ms"
            [[ $(val found_port "$WORK/cdetect$run.out" | cut -d. -f1) == "$port" ]] || found=no
            [[ $(val found_baud "$WORK/cdetect$run.out" | cut -d. -f1) == "$baud" ]] || found=no
        done
        local med bad
        med=$(median "$WORK/cdetect-ms")
        bad=$(worst "$WORK/cdetect-ms")
        local what="found COM$port at $baud: $found"
        [[ $port == 0 ]] && what="nothing found: $found"
        row "$label, $CON_RUNS runs" "≤ $goal s" \
            "median $(calc '%.2f' "$med / 1000") s, worst $(calc '%.2f' "$bad / 1000") s; $what; its waits alone $(calc '%.2f' "$waits / 1000") s; $before" \
            "$(calc '%.2f' "$med / 1000 / $goal") median, $(calc '%.2f' "$bad / 1000 / $goal") worst" \
            "$(met "$bad / 1000 <= $goal && \"$found\" == \"yes\"")"
    }
    echo "Console detection, four ports, unit on COM4 at 19200 ($CON_RUNS runs) ..." >&2
    rm -f "$CON_PORTS"/com*
    for n in 1 2 3; do
        ln -sfn "$WORK/silent$n-near" "$CON_PORTS/com$n"
    done
    start_unit "$CON_HOME" 4 19200
    console_detect_row "Console detection (\"自动查找\", \`tk47-bench-console detect\`): COM1-COM3 silent, unit on COM4 at 19200" \
        1.5 4 19200 "$(console_waits_ms 38400)" "one port after the other, 4.85 s of waits each: 19.60 s before"
    stop_unit
    echo "Console detection, sixteen silent ports ($CON_RUNS runs) ..." >&2
    rm -f "$CON_PORTS"/com*
    for n in $(seq 16); do
        ln -sfn "$WORK/silent$n-near" "$CON_PORTS/com$n"
    done
    console_detect_row "Console detection: COM1-COM16 open, nothing answering" 3 0 0 "$(console_waits_ms 0)" \
        "one port after the other: 16 × 4.85 s = 77.6 s of waits before"
fi

# --- tk47m scan --------------------------------------------------------------
# All 247 stations at 9600 8N1, each asked with 8 characters and given the 7
# of its answer and the 50 ms turnaround: 247 × ((8 + 7) × 10 / 9600 s +
# 50 ms) = 16.21 s of wire times and turnarounds; the goal is that plus 5 %.
# Once on a line with nothing behind it (a socat pair), once on a simulated
# bus of five units, which must all be found in the same time.
if (want cli || want scan) && [[ -n $TOOL ]]; then
    SCAN_RUNS=${BENCH_SCAN_RUNS:-3}
    SCAN_WAITS=$(calc '%.3f' "247 * ((8 + 7) * 10 / 9600 + 0.050)")
    SCAN_GOAL=$(calc '%.3f' "$SCAN_WAITS * 1.05")
    # Runs scan $SCAN_RUNS times on port $2 (with options $4...), times it
    # into $WORK/scan-ms and sets found=no unless each run found $3 units.
    scan_runs() { # label, port path, units expected, scan options...
        local label=$1 path=$2 units=$3
        shift 3
        found=yes
        echo "tk47m scan $*, $label ($SCAN_RUNS runs) ..." >&2
        : >"$WORK/scan-ms"
        for _ in $(seq "$SCAN_RUNS"); do
            local start end
            start=$(date +%s%N)
            "$TOOL" --port "$path" --json scan "$@" >"$WORK/scan.out" 2>"$WORK/scan.err" || true
            end=$(date +%s%N)
            echo $(((end - start) / 1000000)) >>"$WORK/scan-ms"
            [[ $(grep -c '"verdict":"unit"' "$WORK/scan.out") -eq $units ]] || found=no
        done
    }
    scan_row() { # label, port path, units expected
        local label=$1 path=$2 units=$3 found=yes
        echo "tk47m scan, $label ($SCAN_RUNS runs) ..." >&2
        : >"$WORK/scan-ms"
        for _ in $(seq "$SCAN_RUNS"); do
            local start end
            start=$(date +%s%N)
            "$TOOL" --port "$path" --json scan >"$WORK/scan.out" 2>"$WORK/scan.err" || true
            end=$(date +%s%N)
            echo $(((end - start) / 1000000)) >>"$WORK/scan-ms"
            [[ $(grep -c '"verdict":"unit"' "$WORK/scan.out") -eq $units ]] || found=no
        done
        local med bad
        med=$(median "$WORK/scan-ms")
        bad=$(worst "$WORK/scan-ms")
        row "tk47m scan, 247 stations at 9600, $label, $SCAN_RUNS runs" \
            "≤ $SCAN_GOAL s ($SCAN_WAITS s of wire times and turnarounds + 5 %)" \
            "median $(calc '%.2f' "$med / 1000") s, worst $(calc '%.2f' "$bad / 1000") s; $units unit(s) found every run: $found" \
            "$(calc '%.3f' "$med / 1000 / $SCAN_GOAL") median, $(calc '%.3f' "$bad / 1000 / $SCAN_GOAL") worst" \
            "$(met "$bad / 1000 <= $SCAN_GOAL && \"$found\" == \"yes\"")"
    }
    start_pair scan-silent
    scan_row "nothing answering" "$PAIR_NEAR" 0
    "$SIM" --station 1,2,60,150,247 --id 500 >"$WORK/scan-sim.out" 2>"$WORK/scan-sim.err" &
    CHILDREN+=($!)
    wait_for_text "$WORK/scan-sim.out" "^/" "the simulated bus"
    BUS=$(head -n 1 "$WORK/scan-sim.out")
    scan_row "five units (stations 1, 2, 60, 150, 247)" "$BUS" 5

    # --turnaround auto, beside the fixed 50 ms on the same lines. With
    # nothing answering it keeps the default throughout: no slower than the
    # row above. With the five units the goal is 1.1 × (the wire time of
    # every exchange + 3 × the measured 99th percentile per silent station):
    # 15 reads of the units and 242 of silent stations, 15.625 ms of wire
    # each, the 99th percentile as the last run printed it.
    scan_runs "nothing answering" "$PAIR_NEAR" 0 --turnaround auto
    med=$(median "$WORK/scan-ms") bad=$(worst "$WORK/scan-ms")
    row "tk47m scan --turnaround auto, 247 stations at 9600, nothing answering, $SCAN_RUNS runs" \
        "≤ $SCAN_GOAL s (no slower than the fixed 50 ms)" \
        "median $(calc '%.2f' "$med / 1000") s, worst $(calc '%.2f' "$bad / 1000") s" \
        "$(calc '%.3f' "$med / 1000 / $SCAN_GOAL") median, $(calc '%.3f' "$bad / 1000 / $SCAN_GOAL") worst" \
        "$(met "$bad / 1000 <= $SCAN_GOAL")"
    scan_runs "five units" "$BUS" 5 --turnaround auto
    med=$(median "$WORK/scan-ms") bad=$(worst "$WORK/scan-ms")
    P99=$(tail -n 1 "$WORK/scan.out" | sed -n 's/.*"p99_ms":\([0-9.e-]*\).*/\1/p')
    FIT=$(tail -n 1 "$WORK/scan.out" | sed -n 's/.*"ms":\([0-9.e-]*\).*/\1/p')
    AUTO_WIRE=$(calc '%.3f' "257 * (8 + 7) * 10 / 9600")
    AUTO_GOAL=$(calc '%.3f' "1.1 * ($AUTO_WIRE + 242 * 3 * ${P99:-0} / 1000)")
    row "tk47m scan --turnaround auto, 247 stations at 9600, five units, $SCAN_RUNS runs" \
        "≤ $AUTO_GOAL s (1.1 × ($AUTO_WIRE s of wire + 242 × 3 × the 99th percentile, ${P99:-?} ms))" \
        "median $(calc '%.2f' "$med / 1000") s, worst $(calc '%.2f' "$bad / 1000") s; waited ${FIT:-?} ms (the floor, 2 ms, where 3 × the 99th percentile is less); five units found every run: $found" \
        "$(calc '%.3f' "$med / 1000 / $AUTO_GOAL") median, $(calc '%.3f' "$bad / 1000 / $AUTO_GOAL") worst" \
        "$(met "$bad / 1000 <= $AUTO_GOAL && \"$found\" == \"yes\"")"
fi

# --- tk47m --stats against the simulator's own count ---------------------
# watch --interval 0.1 with --stats on a simulator that logs every frame it
# takes and sends: the figures must count exactly its requests and replies.
if (want cli || want scan) && [[ -n $TOOL ]]; then
    READS=$((SOAK_SECONDS * 10))
    echo "tk47m --stats watch, $READS reads at --interval 0.1 ..." >&2
    "$SIM" --verbose >"$WORK/count-sim.out" 2>"$WORK/count-sim.err" &
    COUNT_SIM=$!
    CHILDREN+=("$COUNT_SIM")
    wait_for_text "$WORK/count-sim.out" "^/" "the counting simulator"
    "$TOOL" --port "$(head -n 1 "$WORK/count-sim.out")" --json --stats watch --interval 0.1 --count "$READS" \
        >"$WORK/count-watch.out" 2>"$WORK/count-watch.err" || true
    kill -TERM "$COUNT_SIM" 2>/dev/null || true
    wait "$COUNT_SIM" 2>/dev/null || true
    STATS=$(tail -n 1 "$WORK/count-watch.out")
    figure() { sed -n "s/^{\"stats\":{\"line\":{.*\"$1\":\([0-9]*\).*/\1/p" <<<"$STATS"; }
    ASKED=$(figure requests) ANSWERED=$(figure answers)
    SIM_RX=$(grep -c 'tk47m-sim: rx ' "$WORK/count-sim.err" || true)
    SIM_TX=$(grep -c 'tk47m-sim: tx ' "$WORK/count-sim.err" || true)
    row "tk47m --stats watch --interval 0.1, $READS reads ($SOAK_SECONDS s)" \
        "requests and answers = the simulator's own count" \
        "tk47m: ${ASKED:-?} requests, ${ANSWERED:-?} answers; the simulator: $SIM_RX taken, $SIM_TX sent" \
        "—" "$(met "\"$ASKED\" == \"$SIM_RX\" && \"$ANSWERED\" == \"$SIM_TX\" && \"$ASKED\" == \"$READS\"")"
fi

# --- tk47m watch soak ------------------------------------------------------
# Two watches at once, each on a simulator of its own: --interval 0.1 for
# memory (VmRSS sampled every second), --interval 1 for CPU time.
if want cli && [[ -n $TOOL ]]; then
    echo "tk47m watch soak, $SOAK_SECONDS s ..." >&2
    start_unit "$WORK/soak-fast" 1 9600
    FAST_PATH=$UNIT_PATH FAST_UNIT=$UNIT_PID
    start_unit "$WORK/soak-slow" 1 9600
    SLOW_PATH=$UNIT_PATH SLOW_UNIT=$UNIT_PID
    "$TOOL" --port "$FAST_PATH" --baud 9600 watch --interval 0.1 >"$WORK/watch-fast.out" 2>"$WORK/watch-fast.err" &
    FAST=$!
    CHILDREN+=("$FAST")
    "$TOOL" --port "$SLOW_PATH" --baud 9600 watch --interval 1 >"$WORK/watch-slow.out" 2>"$WORK/watch-slow.err" &
    SLOW=$!
    CHILDREN+=("$SLOW")
    rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
    # CPU time in ns run by all threads (schedstat): utime and stime count
    # in 10 ms ticks, too coarse for a process that runs ~1 ms a second.
    cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f", ns }'; }
    # Warm-up: the first seconds load libraries and settle the heap.
    WARM=5
    : >"$WORK/rss.txt"
    for ((t = 0; t <= SOAK_SECONDS; ++t)); do
        kill -0 "$FAST" 2>/dev/null && kill -0 "$SLOW" 2>/dev/null || break
        if ((t == WARM)); then
            RSS_WARM=$(rss_kb "$FAST")
            CPU_WARM=$(cpu_ns "$SLOW")
            CPU_FAST_WARM=$(cpu_ns "$FAST")
            WALL_WARM=$(date +%s%N)
        fi
        if ((t >= WARM)); then
            rss_kb "$FAST" >>"$WORK/rss.txt"
        fi
        if ((t < SOAK_SECONDS)); then
            sleep 1      # the sampling period
        fi
    done
    if kill -0 "$FAST" 2>/dev/null && kill -0 "$SLOW" 2>/dev/null && [[ -n ${WALL_WARM:-} ]]; then
        RSS_END=$(rss_kb "$FAST")
        RSS_MAX=$(sort -n "$WORK/rss.txt" | tail -n 1)
        WALL_S=$(calc '%.3f' "($(date +%s%N) - $WALL_WARM) / 1e9")
        CPU_SLOW=$(calc '%.4f' "100 * ($(cpu_ns "$SLOW") - $CPU_WARM) / 1e9 / $WALL_S")
        CPU_FAST=$(calc '%.4f' "100 * ($(cpu_ns "$FAST") - $CPU_FAST_WARM) / 1e9 / $WALL_S")
        GROWTH=$((RSS_END - RSS_WARM))
        row "tk47m watch --interval 0.1, $SOAK_SECONDS s: memory (VmRSS from ${WARM} s on)" "no growth" \
            "$RSS_WARM kB at ${WARM} s, $RSS_END kB at the end (highest $RSS_MAX kB): $GROWTH kB; $(grep -c . "$WORK/watch-fast.out") lines printed; CPU $(calc '%.2f' "$CPU_FAST") % of a core" \
            "—" "$(met "$RSS_END <= $RSS_WARM && $RSS_MAX <= $RSS_WARM")"
        row "tk47m watch --interval 1, $SOAK_SECONDS s: CPU (all threads' run time, schedstat, from ${WARM} s on)" "well under 1 % of a core" \
            "$(calc '%.3f' "$CPU_SLOW") % of a core over $(calc '%.0f' "$WALL_S") s; $(grep -c . "$WORK/watch-slow.out") lines printed" \
            "$(calc '%.3f' "$CPU_SLOW / 1")" "$(met "$CPU_SLOW < 1")"
    else
        row "tk47m watch soak" "—" "not measured: a watch ended early: $(head -c 200 "$WORK/watch-fast.err" "$WORK/watch-slow.err" | tr '\n|' '  ')" "—" "—"
    fi
    for pid in "$FAST" "$SLOW" "$FAST_UNIT" "$SLOW_UNIT"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
fi

# --- the trend window ------------------------------------------------------
# A day at 1 s (86,400 reads of 8 channels) in view: the decimation alone
# (Google Benchmark), and the whole window driven through the day on the
# fake line with a driven clock, its last reads timed from the answer to the
# window painted, and its resident memory before the first read and after
# the last. BENCH_TREND_HOURS shortens the day for a quick look.
if want trend; then
    echo "Trend: decimation ..." >&2
    TREND_BENCH=$BUILD/bench/tk47-bench-trend
    "$TREND_BENCH" --benchmark_filter=BM_DecimateADay --benchmark_format=csv >"$WORK/trend.csv" 2>/dev/null
    trend_ms() { awk -F, -v name="\"BM_DecimateADay/$1\"" '$1 == name { print $4 }' "$WORK/trend.csv"; }
    for columns in 800 1920; do
        ms=$(trend_ms "$columns")
        row "Trend: a day of 8 channels decimated to $columns columns (min and max per column)" "part of ≤ 16 ms" \
            "$(calc '%.2f' "$ms") ms" "$(calc '%.2f' "$ms / 16")" "$(met "$ms <= 16")"
    done

    HOURS=${BENCH_TREND_HOURS:-24}
    echo "Trend: the window through $HOURS h of reads (some minutes) ..." >&2
    "$BUILD/bench/tk47-bench-trendwindow" --hours "$HOURS" --timed 200 >"$WORK/trendwindow.out" 2>>"$WORK/trendwindow.err"
    T=$WORK/trendwindow.out
    REDRAW=$(val redraw_median_ms "$T")
    REDRAW_WORST=$(val redraw_worst_ms "$T")
    GROWTH_MB=$(calc '%.1f' "$(val rss_growth_kb "$T") / 1024")
    row "Trend window: $(val reads "$T") reads in view, a read's answer to the window painted (last 200 reads)" "≤ 16 ms" \
        "median $REDRAW ms (p95 $(val redraw_p95_ms "$T"), worst $REDRAW_WORST; the answer with plot and statistics $(val answer_median_ms "$T") ms, the paint $(val paint_median_ms "$T") ms; $(val stretches "$T") stretches of line between gaps, $(val points "$T") points, $(val plot_width "$T") px wide)" \
        "$(calc '%.2f' "$REDRAW / 16") median, $(calc '%.2f' "$REDRAW_WORST / 16") worst" "$(met "$REDRAW_WORST <= 16")"
    row "Trend window: memory over $(val reads "$T") reads (VmRSS before the first and after the last)" "≤ 60 MB more" \
        "$GROWTH_MB MB ($(val rss_before_kb "$T") → $(val rss_after_kb "$T") kB); the day driven through in $(val fill_seconds "$T") s" \
        "$(calc '%.2f' "$GROWTH_MB / 60")" "$(met "$GROWTH_MB <= 60")"
fi

# --- the table -----------------------------------------------------------
CPU=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo
echo "| Measure | Goal | Measured | Ratio | Met |"
echo "|---|---|---|---|---|"
cat "$ROWS"
echo
echo "Machine: $CPU, $(grep -c '^processor' /proc/cpuinfo) logical cores ($(nproc) usable), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); Qt $QT_VERSION, $(uname -sr); QT_QPA_PLATFORM=offscreen; load average $LOAD_BEFORE before the run, $(cut -d' ' -f1-3 /proc/loadavg) after; the simulator on a pseudo-terminal; system serial ports listed: $SYSTEM_PORTS (one list costs $(calc '%.1f' "$SYSTEM_LIST_MS") ms)."
echo "Ratio: measured / goal (≤ 1 meets an upper bound), for the median and for the worst where both are given. A pseudo-terminal moves bytes at once, so the wire time inside each bound is slack the console does not spend here."
