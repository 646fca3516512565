#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds and runs every benchmark, then draws the plot: the figures of bench/README.md.
#   bench/figures.sh [build-dir]   (default: build in the source tree; built as
#                                   scripts/build.sh does)
# Each part's output is printed and kept in bench/results/: machine.txt, cycle.txt,
# stall.txt, http.txt, concurrency.txt (the table of concurrency.dat), concurrency.png,
# memory_startup.txt and reset_storm.txt. Run it on a quiet machine: every part prints the
# load average it ran at. It takes about nine minutes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
cd "$root"
results=bench/results
mkdir -p "$results"

# Runs one part, keeping its output; a part that fails is told, and the others still run.
failed_parts=()
part() {
    local file=$1
    shift
    echo "== $* =="
    "$@" 2>&1 | tee "$results/$file" || failed_parts+=("$*")
    echo
}

# The cycle alone, then holding the event loop for a sensor's conversion time.
cycles() {
    local status=0
    echo "load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
    "$build/bench/cycle_bench" 1000 || status=1
    "$build/bench/cycle_bench" 10 750 || status=1
    return $status
}

# The longest a cycle holds the program on a port that stalls: with the program's bound of
# each write, then with the 1000 ms it had before, for comparison.
stalls() {
    local status=0
    echo "load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
    "$build/bench/stall_bench" 20 || status=1
    "$build/bench/stall_bench" 10 900 1000 || status=1
    return $status
}

# What a reset storm of 5 s by 8 clients leaves on standard error.
reset_storm() {
    echo "load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
    "$build/bench/reset_storm_bench" 5 8
}

scripts/build.sh "$build" >/dev/null
part machine.txt bench/machine.sh "$build"
part cycle.txt cycles
part stall.txt stalls
part http.txt bench/http_bench.sh "$build/bench/kelvomat-http-bench-server" 20000 50
part concurrency.txt bench/concurrency.sh "$build/bench/kelvomat-http-bench-server" "$results/concurrency.dat"
echo "== plot =="
if gnuplot -e "data='$results/concurrency.dat'; output='$results/concurrency.png'" bench/concurrency.gp; then
    echo "$results/concurrency.png"
else
    failed_parts+=(plot)
fi
echo
part memory_startup.txt bench/memory_startup.sh "$build"
part reset_storm.txt reset_storm
if [ ${#failed_parts[@]} -gt 0 ]; then
    printf "failed: %s\n" "${failed_parts[@]}"
    exit 1
fi
