#!/bin/bash
# SPDX-License-Identifier: MIT
# kelvomat.exe under Wine beside the Linux build, on the end-to-end tests' desktop
# (tests/windows/desktop-session.sh: a virtual display, the Russian locale, Wine drawing
# the frames):
#   bench/wine_bench.sh <win64-build> <linux-build> [requests] [concurrency]
# Start-up: the time from starting kelvomat.exe under Wine's loader (Wine's server already
# running) to the X server mapping its main window, START_RUNS times (default 11) after one
# warm-up run, seen as it happens (xev on the root window), as bench/memory_startup.sh does
# for the Linux program. HTTP: the exe's status server, started by keys on PORT (default
# 18434) and not connected, against <linux-build>/bench/kelvomat-http-bench-server, ab -n requests
# (default 5000) -c concurrency (default 20) on /?Themperature, ROUNDS rounds each (default
# 3), the two taking turns; medians of requests per second, failed requests, the 99th
# percentile and the server's CPU time per request (the exe's process alone: Wine's server
# does part of the exe's socket work). Needs scripts/install-deps.sh --with-bench and
# --with-windows.
set -euo pipefail

win64_build=$(realpath "${1:?usage: $0 <win64-build> <linux-build> [requests] [concurrency]}")
linux_build=$(realpath "${2:?usage: $0 <win64-build> <linux-build> [requests] [concurrency]}")
requests=${3:-5000}
concurrency=${4:-20}
rounds=${ROUNDS:-3}
start_runs=${START_RUNS:-11}
exe_port=${PORT:-18434}
root=$(cd "$(dirname "$0")/.." && pwd)
kelvomat=$win64_build/src/kelvomat.exe
wine64=$(sed -n 's/^KELVOMAT_WINE64:FILEPATH=//p' "$win64_build/CMakeCache.txt")
session=$win64_build/bench-session

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
stop_desktop() {
    stop_all
    "$root/tests/windows/desktop-session.sh" stop "$session" "$wine64" >/dev/null 2>&1 || true
}
trap stop_desktop EXIT

"$root/tests/windows/desktop-session.sh" start "$session" "$wine64"
mapfile -t desktop <"$session/environment"
# This shell needs the display alone; Wine's programs get all of the desktop's variables.
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$session/environment")
export DISPLAY

start_exe() {
    start_and_time env "${desktop[@]}" "$wine64" "$kelvomat"
    [ "$(xdotool getwindowname "$started_window")" = Kelvomat ] ||
        fail "the first window mapped is not Kelvomat's"
}

# The server port by keys: Tab from Connect, which has the focus, to the port name, the
# server port (its text selected), the number typed over it, Tab to Start, Space.
start_exe_server() {
    local port=$1
    sleep 0.5  # the window takes the keyboard's focus
    xdotool key --delay 50 Tab Tab
    xdotool type --delay 50 "$port"
    xdotool key --delay 50 Tab space
    wait_until 100 port_answers "$port" || fail "kelvomat.exe does not answer on port $port after Start"
    [ "$(curl -s "http://127.0.0.1:$port/?Themperature")" = "No Data" ] || fail "kelvomat.exe answers another reading"
}

port_in_use "$exe_port" && fail "port $exe_port is in use; choose another with PORT="
watch_maps
echo "load before (1, 5, 15 min): $(load_average)"
start_exe  # warm-up: Wine's libraries and fonts into the page cache
stop_process "$started_pid"
: >"$work/start.ms"
for _ in $(seq "$start_runs"); do
    start_exe
    echo "$started_ms" >>"$work/start.ms"
    stop_process "$started_pid"
done
start_and_time xev -geometry 249x155
stop_process "$started_pid"
read -r median low high < <(spread <"$work/start.ms")
echo "kelvomat.exe under Wine, start-up to the shown window, $start_runs runs: median $median ms," \
     "lowest $low, highest $high (each: $(paste -sd' ' "$work/start.ms"))"
echo "  the same measured for xev's own window (the method's floor): $started_ms ms"

start_exe
exe_pid=$started_pid
start_exe_server "$exe_port"
start_ours "$linux_build/bench/kelvomat-http-bench-server"
exe_url="http://127.0.0.1:$exe_port/?Themperature"
linux_url="http://127.0.0.1:$ours_port/?Themperature"
measure_pair "$exe_pid" "$exe_url" "$work/exe.runs" "$ours_pid" "$linux_url" "$work/linux.runs" \
    "$requests" "$concurrency" "$rounds"
read -r e_rps e_failed e_p99 _ _ _ _ e_cpu < <(medians "$work/exe.runs" 8)
read -r l_rps l_failed l_p99 _ _ _ _ l_cpu < <(medians "$work/linux.runs" 8)
printf "%s requests on /?Themperature, %s at a time, median of %s rounds\n" "$requests" "$concurrency" "$rounds"
printf "%-32s %10s %7s %7s %11s\n" server "req/s" failed "p99 ms" "CPU us/req"
printf "%-32s %10s %7s %7s %11s\n" "kelvomat.exe under Wine" "$e_rps" "$e_failed" "$e_p99" "$e_cpu"
printf "%-32s %10s %7s %7s %11s\n" "Linux kelvomat-http-bench-server" "$l_rps" "$l_failed" "$l_p99" "$l_cpu"
awk -v e="$e_rps" -v l="$l_rps" 'BEGIN { printf "under Wine / Linux: req/s %.2f\n", e / l }'
echo "load after (1, 5, 15 min): $(load_average)"
