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
# does part of the exe's socket work). Sustained load: for each number of clients at a time
# in SUSTAINED_LEVELS (default "4 8 20"), a freshly started exe's server is given
# SUSTAINED_REQUESTS requests (default 30000) by ab -r -s 10 on /?Themperature: how many
# were answered, how many failed, whether ab gave up on a server that stopped answering,
# and whether a fresh GET is answered after. SECTIONS (default "startup http sustained")
# chooses the sections; EXE another kelvomat.exe to measure (an older build's, say).
# Needs scripts/install-deps.sh --with-bench and --with-windows.
set -euo pipefail

win64_build=$(realpath "${1:?usage: $0 <win64-build> <linux-build> [requests] [concurrency]}")
linux_build=$(realpath "${2:?usage: $0 <win64-build> <linux-build> [requests] [concurrency]}")
requests=${3:-5000}
concurrency=${4:-20}
rounds=${ROUNDS:-3}
start_runs=${START_RUNS:-11}
exe_port=${PORT:-18434}
root=$(cd "$(dirname "$0")/.." && pwd)
kelvomat=$(realpath "${EXE:-$win64_build/src/kelvomat.exe}")
sections=${SECTIONS:-startup http sustained}
sustained_levels=${SUSTAINED_LEVELS:-4 8 20}
sustained_requests=${SUSTAINED_REQUESTS:-30000}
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
echo "kelvomat.exe: $kelvomat"
startup_section() {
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
}

http_section() {
    start_exe
    local exe_pid=$started_pid
    start_exe_server "$exe_port"
    start_ours "$linux_build/bench/kelvomat-http-bench-server"
    local exe_url="http://127.0.0.1:$exe_port/?Themperature"
    local linux_url="http://127.0.0.1:$ours_port/?Themperature"
    measure_pair "$exe_pid" "$exe_url" "$work/exe.runs" "$ours_pid" "$linux_url" "$work/linux.runs" \
        "$requests" "$concurrency" "$rounds"
    read -r e_rps e_failed e_p99 _ _ _ _ e_cpu < <(medians "$work/exe.runs" 8)
    read -r l_rps l_failed l_p99 _ _ _ _ l_cpu < <(medians "$work/linux.runs" 8)
    printf "%s requests on /?Themperature, %s at a time, median of %s rounds\n" "$requests" "$concurrency" "$rounds"
    printf "%-32s %10s %7s %7s %11s\n" server "req/s" failed "p99 ms" "CPU us/req"
    printf "%-32s %10s %7s %7s %11s\n" "kelvomat.exe under Wine" "$e_rps" "$e_failed" "$e_p99" "$e_cpu"
    printf "%-32s %10s %7s %7s %11s\n" "Linux kelvomat-http-bench-server" "$l_rps" "$l_failed" "$l_p99" "$l_cpu"
    awk -v e="$e_rps" -v l="$l_rps" 'BEGIN { printf "under Wine / Linux: req/s %.2f\n", e / l }'
    stop_process "$exe_pid"
}

# One level of the sustained load on a freshly started exe: "answered failed gave_up
# fresh_get seconds", gave_up "yes" when ab stopped after 10 s without an answer.
sustained_level() {
    local clients=$1 out answered failed gave_up=no fresh=no started seconds
    start_exe
    local exe_pid=$started_pid
    start_exe_server "$exe_port"
    started=$EPOCHREALTIME
    out=$(ab -r -s 10 -n "$sustained_requests" -c "$clients" "http://127.0.0.1:$exe_port/?Themperature" 2>&1) || true
    seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    if grep -q '^Complete requests:' <<<"$out"; then
        answered=$(awk '/^Complete requests:/ { print $3 }' <<<"$out")
        failed=$(awk '/^Failed requests:/ { print $3 }' <<<"$out")
        answered=$((answered - failed))
    else
        gave_up=yes
        answered=$(sed -n 's/^Total of \([0-9]*\) requests completed.*/\1/p' <<<"$out")
        failed=unknown
    fi
    [ "$(curl -s --max-time 5 "http://127.0.0.1:$exe_port/?Themperature")" = "No Data" ] && fresh=yes
    stop_process "$exe_pid"
    echo "${answered:-0} $failed $gave_up $fresh $seconds"
}

sustained_section() {
    local clients answered failed gave_up fresh seconds
    printf "sustained load: %s requests on /?Themperature (ab -r -s 10), a fresh exe each\n" "$sustained_requests"
    printf "%8s %9s %7s %14s %16s %8s\n" clients answered failed "ab gave up" "fresh GET after" seconds
    for clients in $sustained_levels; do
        read -r answered failed gave_up fresh seconds < <(sustained_level "$clients")
        printf "%8s %9s %7s %14s %16s %8s\n" "$clients" "$answered" "$failed" "$gave_up" "$fresh" "$seconds"
    done
}

for section in $sections; do
    case $section in
        startup | http | sustained) "${section}_section" ;;
        *) fail "unknown section $section: choose from startup, http, sustained" ;;
    esac
done
echo "load after (1, 5, 15 min): $(load_average)"
