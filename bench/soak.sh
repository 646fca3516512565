#!/bin/bash
# SPDX-License-Identifier: MIT
# The gateway link on a busy machine: soak_bench beside stress-ng's CPU hogs.
#   bench/soak.sh [build-dir] [seconds] [hogs]     (defaults: build, 600, 4)
# First the cycles as the window runs them for the given time, then 4000 connects. The hogs
# run in this script's session, as work started from the same terminal does; with
# OWN_SESSION=1 they run in a session of their own instead. They end with the script,
# however it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seconds=${2:-600}
hogs=${3:-4}

session=()
[ "${OWN_SESSION:-0}" = 1 ] && session=(setsid)
# The bound is a safety net: the trap stops the hogs as soon as the benches are done.
"${session[@]}" stress-ng --cpu "$hogs" --timeout "$((seconds + 120))s" >/dev/null 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT

sleep 10  # the hogs at work before the first cycle
"$build/bench/soak_bench" cycles "$seconds"
"$build/bench/soak_bench" connects 4000
