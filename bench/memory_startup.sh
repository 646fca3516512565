#!/bin/bash
# SPDX-License-Identifier: MIT
# Start-up time and memory of the program itself, on a virtual X display (Xvfb).
#   bench/memory_startup.sh <build-dir>
# Start-up: the time from starting <build-dir>/src/kelvomat to the X server mapping its
# main window (the moment the window is shown), START_RUNS times (default 11) after one
# warm-up run. The map is seen as it happens (xev on the root window, no polling); the
# same method gives the floor of what it can measure by timing xev's own window.
# Memory: MEMORY_RUNS times (default 3), the program is driven through three stages by
# keys and clicks (xdotool), each checked before its figures are taken; printed is the
# peak resident set (VmHWM of /proc/<pid>/status) after each, with the resident set then
# (VmRSS) and its part that is not mapped from files (RssAnon):
#   idle       the window shown, nothing done;
#   connected  the port name of the gateway simulator typed, Connect pressed, and
#              READINGS (default 3) temperature readings taken;
#   serving    the server started on PORT (default 18433), the reading checked with curl,
#              then ab -n LOAD_REQUESTS (20000) -c LOAD_CONCURRENCY (50) answered,
#              started as a measurement cycle begins its 750 ms conversion wait, which
#              holds the event loop (the same load can otherwise pass between two cycles).
# For that load, per run: requests per second, failed requests, the 50th and 99th
# percentile and the longest time per request, the requests that took 1 s or more, and
# the kernel's counts of connections a full listen queue turned away and of SYNs sent
# again (for the whole machine); then the same for the load on the program while it is
# not connected. ab gives up when a request has no answer for LOAD_TIMEOUT seconds
# (default 30); the run then counts all its requests as failed.
set -euo pipefail

build=${1:?usage: $0 <build-dir>}
kelvomat=$build/src/kelvomat
simulator=$build/tools/kelvomat-gateway-sim
start_runs=${START_RUNS:-11}
memory_runs=${MEMORY_RUNS:-3}
readings=${READINGS:-3}
port=${PORT:-18433}
load_requests=${LOAD_REQUESTS:-20000}
load_concurrency=${LOAD_CONCURRENCY:-50}
load_timeout=${LOAD_TIMEOUT:-30}

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"

start_display() {
    Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_until 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(head -1 "$work/display")"
    # The reading is checked as the simulator's 23.5000: a point as decimal separator.
    export DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

start_kelvomat() {
    start_and_time "$kelvomat"
    [ "$(xdotool getwindowname "$started_window")" = Kelvomat ] ||
        fail "the first window mapped is not Kelvomat's"
}

# Peak and current resident set of a process, in MiB: "VmHWM VmRSS RssAnon".
memory_of() {
    awk '/^(VmHWM|VmRSS|RssAnon):/ { kib[$1] = $2 }
         END { printf "%.1f %.1f %.1f", kib["VmHWM:"] / 1024, kib["VmRSS:"] / 1024, kib["RssAnon:"] / 1024 }' \
        "/proc/$1/status"
}

# How often the program has sent the simulator these bytes, e.g. "61 be".
times_sent() { od -An -tx1 -v "$work/line.rec" 2>/dev/null | tr -s ' \n' ' ' | grep -o "$1" | wc -l; }
# Temperature readings taken: READ SCRATCHPAD (0x61 0xBE).
readings_taken() { times_sent '61 be'; }
enough_readings() { [ "$(readings_taken)" -ge "$readings" ]; }
# Conversions started: CONVERT T (0x61 0x44).
conversions_started() { times_sent '61 44'; }
more_conversions_than() { [ "$(conversions_started)" -gt "$1" ]; }
wait_for_next_conversion() {
    wait_until 50 more_conversions_than "$(conversions_started)" || fail "no measurement cycle within 5 s"
}

# The window's tab order: Connect, Disconnect (disabled until connected), Port Name,
# Server Port, Start, Stop; Connect has the focus when the window opens.
connect_to_simulator() {
    local window=$1 pty=$2
    xdotool windowfocus --sync "$window"
    xdotool key --delay 30 Tab ctrl+a
    xdotool type --delay 10 "$pty"
    xdotool key --delay 30 shift+Tab space
    wait_until 300 enough_readings || fail "no $readings readings within 30 s of Connect ($(readings_taken) taken)"
}

# Server Port is focused by a click into it (its place in the window's fixed layout:
# 16 px from the left, 69 px below the menu bar, 73x21), because Connect's going
# disabled has moved the focus; then Tab leads to Start.
start_server() {
    local window=$1 reading=$2 height menu_bar
    height=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { split($2, size, "x"); print size[2] }')
    menu_bar=$((height - 137))
    xdotool mousemove --window "$window" 52 $((menu_bar + 79)) click 1
    xdotool key --delay 30 ctrl+a
    xdotool type --delay 10 "$port"
    xdotool key --delay 30 Tab space
    wait_until 100 port_answers "$port" || fail "the server does not answer on port $port after Start"
    local answer
    answer=$(curl -s "http://127.0.0.1:$port/?Themperature")
    [ "$answer" = "$reading" ] || fail "the server answers the reading with '$answer', not '$reading'"
}

# The load of the serving stage; prints the figures of ab_figures, or all requests as
# failed if ab gave up waiting for an answer (after LOAD_TIMEOUT seconds, default 30).
serve_load() {
    ab_figures -s "$load_timeout" -n "$load_requests" -c "$load_concurrency" "http://127.0.0.1:$port/?Themperature" ||
        echo "0 $load_requests 0 0 0 0 0 0"
}

# One run through the three stages; prints "idle connected serving" memory figures
# (three numbers each) and the figures of the load.
memory_run() {
    local simulator_pid pty idle connected serving load
    rm -f "$work/line.rec"
    "$simulator" --temp 23.5 --record "$work/line.rec" </dev/null >"$work/simulator.out" 2>>"$work/programs.log" &
    simulator_pid=$!
    pids+=("$simulator_pid")
    wait_until 100 test -s "$work/simulator.out" || fail "the simulator did not start"
    pty=$(head -1 "$work/simulator.out")

    start_kelvomat
    sleep 2
    idle=$(memory_of "$started_pid")
    connect_to_simulator "$started_window" "$pty"
    connected=$(memory_of "$started_pid")
    start_server "$started_window" 23.5000
    wait_for_next_conversion
    load=$(serve_load)
    port_answers "$port" || fail "the server stopped answering under the load"
    serving=$(memory_of "$started_pid")
    stop_process "$started_pid"
    stop_process "$simulator_pid"
    echo "$idle $connected $serving $load"
}

# The same load on the program's server while it is not connected, so that no
# measurement cycle holds the event loop; prints the figures of the load.
unconnected_run() {
    local load
    start_kelvomat
    start_server "$started_window" "No Data"
    load=$(serve_load)
    stop_process "$started_pid"
    echo "$load"
}

print_load() {
    printf "  %-13s %8s %7s %7s %7s %7s %6s %9s %6s\n" "$@"
}

port_in_use "$port" && fail "port $port is in use; choose another with PORT="
start_display
watch_maps
echo "load before (1, 5, 15 min): $(load_average)"

start_kelvomat  # warm-up: libraries and fonts into the page cache
stop_process "$started_pid"
: >"$work/start.ms"
for _ in $(seq "$start_runs"); do
    start_kelvomat
    echo "$started_ms" >>"$work/start.ms"
    stop_process "$started_pid"
done
start_and_time xev -geometry 249x155
stop_process "$started_pid"
floor_ms=$started_ms
read -r median low high < <(spread <"$work/start.ms")
echo "start-up to the shown window, $start_runs runs: median $median ms, lowest $low, highest $high" \
     "(each: $(paste -sd' ' "$work/start.ms"))"
echo "  the same measured for xev's own window (the method's floor): $floor_ms ms"

: >"$work/memory.runs"
for _ in $(seq "$memory_runs"); do
    memory_run >>"$work/memory.runs"
done
echo "memory in MiB, $memory_runs runs: median (lowest-highest)"
printf "  %-10s %-18s %-18s %-18s\n" stage "peak RSS (VmHWM)" "RSS (VmRSS)" "of it RssAnon"
stage=0
for name in idle connected serving; do
    columns=""
    for field in 1 2 3; do
        read -r median low high < <(cut -d' ' -f$((stage * 3 + field)) "$work/memory.runs" | spread)
        columns+=$(printf "%-18s " "$median ($low-$high)")
    done
    printf "  %-10s %s\n" "$name" "$columns"
    stage=$((stage + 1))
done
read -ra unconnected < <(unconnected_run)
echo "the load while serving, ab -r -n $load_requests -c $load_concurrency /?Themperature:"
print_load "" "req/s" failed "p50 ms" "p99 ms" "max ms" ">=1 s" overflows SYNs
run=0
while read -ra figures; do
    run=$((run + 1))
    print_load "run $run" "${figures[@]:9}"
done <"$work/memory.runs"
print_load "not connected" "${unconnected[@]}"
echo "load after (1, 5, 15 min): $(load_average)"
