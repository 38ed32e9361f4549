#!/usr/bin/env bash
# Starts the console as a user would, on a private X server with a window
# manager, against a simulated transmitter mapped as COM1, and writes what
# the operator sees: the splash (docs/splash.png) and the main window
# (docs/main-window.png).
#
# With --advanced first, it starts the console with --advanced on a screen
# wide enough for that view, opens COM1 at 9600, reads the resistances, the
# 0.01 degC temperatures, the stop bits, the parity and the module
# temperature by clicking their buttons, and writes docs/advanced-view.png.
#
# With --trend first, it does the same against a simulator whose channels
# drift (--drift, each channel at its own temperature), opens "趋势", reads
# every 0.5 s for two minutes and writes docs/trend-drift.png.
#
# With --stats first, it does the same against three simulated units whose
# replies come with junk before and after them, reads the temperatures,
# scans stations 1 to 8 with "总线扫描" and writes what "通讯统计" shows of
# that line to docs/line-stats.png.
# With --windows first, it opens COM1 in the advanced view, opens the bus
# scan and scans stations 1 to 3, opens the calibration window, and writes
# docs/bus-scan.png and docs/calibration.png.
#
# With --lang en (or zh) before them, the console runs in that language and
# each file's name ends in -en (-zh): docs/main-window-en.png.
set -euo pipefail
cd "$(dirname "$0")/.."
advanced=false
trend=false
stats=false
windows=false
lang_flags=(--lang zh) # the Chinese window whatever the locale, as docs/ shows it
suffix=""
if [ "${1:-}" = --lang ]; then
  lang_flags=(--lang "$2")
  suffix=-$2
  shift 2
fi
if [ "${1:-}" = --advanced ]; then
  advanced=true
  shift
elif [ "${1:-}" = --windows ]; then
  advanced=true
  windows=true
  shift
elif [ "${1:-}" = --trend ]; then
  advanced=true
  trend=true
  shift
elif [ "${1:-}" = --stats ]; then
  advanced=true
  stats=true
  shift
fi
build=${1:-build}
out=${2:-docs}
mkdir -p "$out"
for tool in Xvfb openbox xprop dbus-daemon import xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox dbus-daemon imagemagick xdotool)"; exit 1; }
done

# shellcheck source-path=SCRIPTDIR source=private-x.sh disable=SC1091
source scripts/private-x.sh
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
console=""
sim=""
# shellcheck disable=SC2317,SC2086 # run by the trap; the empty ones drop out
cleanup() { kill $console $sim $PRIVATE_WM_PID $PRIVATE_BUS_PID $PRIVATE_X_PID 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
if $advanced; then start_private_x "$work" 1600x1024; else start_private_x "$work"; fi
start_private_bus "$work"
start_private_wm "$work"

sim_flags=()
console_flags=()
if $advanced; then
  # Resistances to read: 4.7 kOhm, 100 kOhm past the 16-bit range, 22 kOhm
  # (8.25 degC, marked red in the 0.01 degC block) and an open sensor.
  sim_flags=(--res "1=4700" --res "3=100000" --res "5=22000" --open 8 --module-temp 31.2)
  console_flags=(--advanced)
  # Eight channels from about 20 to 30 degC, each drifting in its own phase.
  $trend && sim_flags=(--drift --res "1=12500" --res "2=11500" --res "3=11000" --res "4=10500"
                       --res "5=10000" --res "6=9200" --res "7=8600" --res "8=8000")
  # Junk ahead of every reply (garbled, at the unit asked) and behind it
  # (the line's alone), units taking 40 ms; stations 3, 4, 6 to 8 empty.
  $stats && sim_flags=(--station "1,2,5" --garbage 3 --trailing 2 --delay 40)
  # COM1 at 9600 selected, as a previous "打开" would have left them.
  mkdir -p "$XDG_CONFIG_HOME/tk47m-console"
  printf '[Config]\nComPort=0\nBaudrate=5\n' > "$XDG_CONFIG_HOME/tk47m-console/tk47m-console.ini"
fi
"$build/sim/tk47m-sim" --port 1 --baud 9600 "${sim_flags[@]}" > "$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done

"$build/src/tk47m-console" "${console_flags[@]}" "${lang_flags[@]}" &
console=$!
# The first start on a machine builds the font caches and may take seconds:
# wait for the splash to be mapped rather than for a fixed time.
for _ in $(seq 200); do xdotool search --onlyvisible --pid "$console" >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.3
$advanced || import -window root "$out/splash$suffix.png"
# The main window comes 1.5 s after the splash and the splash leaves at 2 s.
id=
for _ in $(seq 200); do
  # The main window's title begins so in either language; the splash's is Form1.
  id=$(xdotool search --all --onlyvisible --pid "$console" --name "^TK47M-V " 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.05
done
sleep 0.8
if ! $advanced; then
  import -frame -window "$id" "$out/main-window$suffix.png"
  xwininfo -id "$id" -frame | grep -E "Width|Height" || true
  echo "wrote $out/splash$suffix.png and $out/main-window$suffix.png"
  exit 0
fi

# A click at a point of the window's client area, as the layout gives it.
click() {
  local x y
  x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
  xdotool mousemove $((x + $1)) $((y + $2)) click 1
  # A reply is shown about half a second after the click.
  sleep "${3:-1}"
}
click 131 106 0.3   # 打开 in the port frame
if $trend; then
  click 724 80 0.5    # 趋势
  trend_id=$(xdotool search --all --onlyvisible --pid "$console" --name "^(趋势|Trend)$" | head -1)
  xdotool windowactivate --sync "$trend_id"
  # The block list has the focus; the interval is next, then 开始.
  xdotool key --window "$trend_id" Tab ctrl+a
  xdotool type --window "$trend_id" "0.5"
  xdotool key --window "$trend_id" Tab space
  sleep "${TREND_SECONDS:-120}"
  xdotool mousemove 0 0
  sleep 0.3
  import -frame -window "$trend_id" "$out/trend-drift$suffix.png"
  echo "wrote $out/trend-drift$suffix.png"
  exit 0
fi
# The window of this console whose title is one of these, mapped.
window_named() {
  local found=""
  for _ in $(seq 100); do
    found=$(xdotool search --all --onlyvisible --pid "$console" --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.05
  done
  echo "$found"
}
if $windows; then
  click 916 80 0.5    # 总线扫描
  scan_id=$(window_named "^(总线扫描|Bus scan)$")
  xdotool windowactivate --sync "$scan_id"
  # From and to take the focus in turn, then 开始.
  xdotool key --window "$scan_id" ctrl+a
  xdotool type --window "$scan_id" "1"
  xdotool key --window "$scan_id" Tab ctrl+a
  xdotool type --window "$scan_id" "3"
  xdotool key --window "$scan_id" Tab space
  sleep 3
  import -frame -window "$scan_id" "$out/bus-scan$suffix.png"
  click 1012 80 0.5   # 校准
  calibration_id=$(window_named "^(校准|Calibrate)$")
  import -frame -window "$calibration_id" "$out/calibration$suffix.png"
  echo "wrote $out/bus-scan$suffix.png and $out/calibration$suffix.png"
  exit 0
fi
if $stats; then
  click 97 411 1.5    # 读取所有 of 实时温度(℃), twice
  click 97 411 1.5
  click 916 80 0.5    # 总线扫描
  scan_id=$(xdotool search --onlyvisible --name "^总线扫描$" | head -1)
  xdotool windowactivate --sync "$scan_id"
  # The first station has the focus; the last is next, then 开始.
  xdotool key --window "$scan_id" Tab ctrl+a
  xdotool type --window "$scan_id" "8"
  xdotool key --window "$scan_id" Tab space
  sleep 4
  click 1108 80 1.5   # 通讯统计
  stats_id=$(xdotool search --onlyvisible --name "^通讯统计$" | head -1)
  xdotool windowactivate --sync "$stats_id"
  xdotool mousemove 0 0
  sleep 0.8
  import -frame -window "$stats_id" "$out/line-stats.png"
  echo "wrote $out/line-stats.png"
  exit 0
fi
click 762 412       # 读取所有 of NTC阻值(Ω)
click 159 144 0.3   # 0.01度
click 97 411        # 读取所有 of 实时温度(℃)
click 840 476       # 读取 of 停止位
click 1052 476      # 读取 of 校验
click 1268 476      # 读取 of 模块温度
xdotool mousemove 0 0
sleep 0.3
import -frame -window "$id" "$out/advanced-view$suffix.png"
xwininfo -id "$id" -frame | grep -E "Width|Height" || true
echo "wrote $out/advanced-view$suffix.png"
