#!/bin/bash
# SPDX-License-Identifier: MIT
# Requests per second against concurrency, for our HTTP status server and for nginx.
#   bench/concurrency.sh <kelvomat-http-bench-server> [data-file]
# For each number of clients at a time (LEVELS, default "1 2 5 10 20 50 100 200"), ab
# sends REQUESTS requests (default 50000) for URL_PATH (default /?Themperature, the
# request the status page repeats every second) to each server, ROUNDS times (default
# 3), the servers taking turns. Written to the data file (default
# bench/results/concurrency.dat) and printed, per level and server: the median, lowest
# and highest requests per second of the rounds; the failed requests of all rounds; the
# median 99th percentile and the longest time per request; how many requests of all
# rounds took 1 s or more; the kernel's counts, during the rounds, of connections a
# full listen queue turned away and of SYNs sent again (counted for the whole machine:
# other programs' traffic adds to them); and the median CPU time the server spent per
# request (user and system). NGINX_PORT chooses nginx's port (default 18432).
set -euo pipefail

bench_server=${1:?usage: $0 <kelvomat-http-bench-server> [data-file]}
data_file=${2:-$(dirname "$0")/results/concurrency.dat}
levels=${LEVELS:-1 2 5 10 20 50 100 200}
requests=${REQUESTS:-50000}
rounds=${ROUNDS:-3}
path=${URL_PATH:-/?Themperature}
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
start_servers "$bench_server"

# One server's rounds at one level: "req/s_median req/s_lowest req/s_highest failed
# p99_ms longest_ms slow overflows syns cpu_us_per_request", medians or sums.
summarise() {
    local rps p99 cpu
    read -r rps _ p99 _ _ _ _ cpu < <(medians "$1" 8)
    awk -v rps="$rps" -v p99="$p99" -v cpu="$cpu" '
        NR == 1 || $1 < low  { low = $1 }
        NR == 1 || $1 > high { high = $1 }
        $4 > longest { longest = $4 }
        { failed += $2; slow += $5; overflows += $6; syns += $7 }
        END { printf "%s %s %s %d %s %d %d %d %d %s", rps, low, high, failed, p99, longest, slow, overflows, syns, cpu }' "$1"
}

mkdir -p "$(dirname "$data_file")"
{
    echo "# $path, $requests requests per round, median of $rounds rounds; load before (1, 5, 15 min): $(load_average)"
    echo "# clients  kelvomat: req/s low high failed p99_ms max_ms slow_1s overflows syns_resent cpu_us_per_req  nginx: the same"
} >"$data_file"
for concurrency in $levels; do
    measure_both "$path" "$requests" "$concurrency" "$rounds"
    echo "$concurrency $(summarise "$work/ours.runs") $(summarise "$work/nginx.runs")" >>"$data_file"
done
echo "# load after (1, 5, 15 min): $(load_average)" >>"$data_file"

awk '
    /^#/ { print; next }
    !header++ {
        printf "%7s %-9s %8s %8s %8s %7s %7s %7s %6s %9s %6s %10s\n", "clients", "server", "req/s", "low", "high",
               "failed", "p99 ms", "max ms", ">=1 s", "overflows", "SYNs", "CPU us/req"
    }
    {
        printf "%7s %-9s %8.0f %8.0f %8.0f %7d %7d %7d %6d %9d %6d %10.1f\n", $1, "kelvomat", $2, $3, $4, $5, $6, $7, $8, $9, $10, $11
        printf "%7s %-9s %8.0f %8.0f %8.0f %7d %7d %7d %6d %9d %6d %10.1f\n", "", "nginx", $12, $13, $14, $15, $16, $17, $18, $19, $20, $21
    }' "$data_file"
