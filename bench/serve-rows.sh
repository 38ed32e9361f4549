#!/usr/bin/env bash
# The plant service's benchmark rows: runs bench/serve-soak.sh three times
# (one line alone, 16 lines at 115200 with the broker away in the middle,
# 16 lines at 9600) and prints one markdown table: each row's goal, what
# was measured and whether it was met. Asserts nothing.
#
# A pty keeps no wire time: a simulator answers as soon as it has read the
# request. The wire time of a cycle is therefore worked out here from the
# frame lengths and the rate (10 bits a character at 8N1): per unit a read
# of the eight temperatures (8 bytes out, 21 back) and of the module
# temperature and ID (8 out, 9 back), 46 characters. The cycle measured on
# the ptys (a line's first request to its last reply, by the simulator's
# stamped log) is what the service and the simulator take beyond that, and
# it splits in two: from each reply to the next request is the master's
# (the service, Qt Serial Port, the kernel's pty), from each request to its
# reply the simulator's, a unit's turnaround. On a real line the master's
# share adds to the wire time and the units' turnarounds, so the goal (the
# cycle within 10 % of those) holds when the master's share is at most a
# tenth of the wire time.
#
#   bash bench/serve-rows.sh [BUILD_DIR]
#   SOAK=600 OUTAGE=600 bash bench/serve-rows.sh build   # the 10-minute rows (default)
#   SOAK=60 OUTAGE=60 bash bench/serve-rows.sh build     # a quick look
set -euo pipefail

build=${1:-build}
soak=${SOAK:-600}
outage=${OUTAGE:-600}
short=${SHORT:-60}
here=$(cd "$(dirname "$0")" && pwd)
units=32

value() { # key file
    awk -F= -v key="$1" '{ for (i = 1; i <= NF; ++i) { n = split($i, w, " "); if (w[n] == key) { split($(i + 1), v, " "); print v[1] } } }' "$2" | head -1
}
wire_ms() { # baud
    awk -v b="$1" -v u="$units" 'BEGIN { printf "%.1f", u * 46 * 10 / b * 1000 }'
}
met() { # awk condition on $1
    awk -v x="$1" "BEGIN { print ($2) ? \"yes\" : \"no\" }"
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "one line alone at 115200, $short s" >&2
LINES=1 SECONDS_RUN=$short OUTAGE=0 bash "$here/serve-soak.sh" "$build" >"$out/one.txt"
echo "16 lines at 115200, $soak s, then the broker away for $outage s" >&2
LINES=16 SECONDS_RUN=$soak OUTAGE=$outage bash "$here/serve-soak.sh" "$build" >"$out/sixteen.txt"
echo "16 lines at 9600, $short s" >&2
LINES=16 BAUD=9600 SECONDS_RUN=$short OUTAGE=0 bash "$here/serve-soak.sh" "$build" >"$out/slow.txt"

wire=$(wire_ms 115200)
wire_slow=$(wire_ms 9600)
one=$(value cycle_median_ms "$out/one.txt")
one_master=$(value cycle_master_median_ms "$out/one.txt")
one_sim=$(value cycle_sim_median_ms "$out/one.txt")
many=$(value cycle_median_ms "$out/sixteen.txt")
many95=$(value cycle_p95_ms "$out/sixteen.txt")
many_master=$(value cycle_master_median_ms "$out/sixteen.txt")
slow=$(value cycle_median_ms "$out/slow.txt")
cpu=$(value cpu_percent "$out/sixteen.txt")
rss=$(value rss_mb "$out/sixteen.txt")
peak=$(value peak_mb "$out/sixteen.txt")
latency=$(value latency_median_ms "$out/sixteen.txt")
latency95=$(value latency_p95_ms "$out/sixteen.txt")
share() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.1f", 100 * c / w }'; }

echo "| Row | Goal | Measured | Met? |"
echo "| --- | --- | --- | --- |"
printf '| Cycle of one line, 32 units at 115200 | within 10 %% of the wire time (%s ms) and turnarounds | %.1f ms on a pty (median): the master %.1f ms (%s %% of the wire time), the simulator %.1f ms | %s |\n' \
    "$wire" "$one" "$one_master" "$(share "$one_master" "$wire")" "$one_sim" "$(met "$(share "$one_master" "$wire")" 'x <= 10')"
printf '| 16 lines in parallel | as long as one | cycle %.1f ms median (%.1f ms p95), the master %.1f ms (%s %% of the wire time), against %.1f ms alone | %s |\n' \
    "$many" "$many95" "$many_master" "$(share "$many_master" "$wire")" "$one" "$(met "$(share "$many_master" "$wire")" 'x <= 10')"
printf '| CPU, 16 x 32 at 115200, 1 s, %s s | under 2 %% of one core | %s %% | %s |\n' "$soak" "$cpu" "$(met "$cpu" 'x < 2')"
printf '| Memory, the same | under 60 MB | %s MB resident at the end, %s MB peak | %s |\n' "$rss" "$peak" "$(met "$peak" 'x < 60')"
printf '| At 9600, 16 x 32, %s s | (a wire time of %s ms a cycle: more than the 1 s interval) | cycle %.1f ms on a pty, the master %.1f ms; CPU %s %%; %s exchanges/s | - |\n' \
    "$short" "$wire_slow" "$slow" "$(value cycle_master_median_ms "$out/slow.txt")" "$(value cpu_percent "$out/slow.txt")" "$(value exchanges_per_second "$out/slow.txt")"
printf '| Reply to broker, 16 x 32 | median under 5 ms | %.2f ms median, %.2f ms p95 (%s readings) | %s |\n' \
    "$latency" "$latency95" "$(value latency_samples "$out/sixteen.txt")" "$(met "$latency" 'x < 5')"
printf '| Broker away %s s, 16 x 32 | drained, 0 lost | %s readings queued; connected again %s s after the broker was back, drained %s s after; %s lost, %s dropped, %s twice | %s |\n' \
    "$outage" "$(value queued "$out/sixteen.txt")" "$(value reconnect_s "$out/sixteen.txt")" "$(value drained_s "$out/sixteen.txt")" \
    "$(value lost "$out/sixteen.txt")" "$(value dropped "$out/sixteen.txt")" "$(value duplicates "$out/sixteen.txt")" \
    "$(met "$(value lost "$out/sixteen.txt")" 'x == 0')"
echo >&2
cat "$out"/*.txt >&2
