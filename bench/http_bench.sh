#!/bin/bash
# SPDX-License-Identifier: MIT
# The HTTP status server under load, against nginx answering the same bodies.
#   bench/http_bench.sh <kelvomat-http-bench-server> [requests] [concurrency]
# Both servers run on 127.0.0.1; each path is measured with ApacheBench (ab), ROUNDS
# times per server (default 3), the servers taking turns. Printed per server and path,
# as medians: requests per second, failed requests, the 99th percentile of the time
# per request and the server's CPU time per request (user and system, from
# /proc/<pid>/stat), then the ratios of ours to nginx's.
# NGINX_PORT chooses nginx's port (default 18432).
set -euo pipefail

bench_server=${1:?usage: $0 <kelvomat-http-bench-server> [requests] [concurrency]}
requests=${2:-20000}
concurrency=${3:-50}
rounds=${ROUNDS:-3}
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
start_servers "$bench_server"

printf "%s requests, %s at a time, median of %s rounds; load before (1, 5, 15 min): %s\n" \
       "$requests" "$concurrency" "$rounds" "$(load_average)"
printf "%-16s %-9s %10s %7s %7s %11s\n" path server "req/s" failed "p99 ms" "CPU us/req"
for path in "/" "/?Themperature"; do
    measure_both "$path" "$requests" "$concurrency" "$rounds"
    read -r o_rps o_failed o_p99 _ _ _ _ o_cpu < <(medians "$work/ours.runs" 8)
    read -r n_rps n_failed n_p99 _ _ _ _ n_cpu < <(medians "$work/nginx.runs" 8)
    total_failed=$(awk '{ sum += $2 } END { print sum }' "$work/ours.runs")
    printf "%-16s %-9s %10s %7s %7s %11s\n" "$path" kelvomat "$o_rps" "$o_failed" "$o_p99" "$o_cpu"
    printf "%-16s %-9s %10s %7s %7s %11s\n" "$path" nginx "$n_rps" "$n_failed" "$n_p99" "$n_cpu"
    awk -v orps="$o_rps" -v nrps="$n_rps" -v ocpu="$o_cpu" -v ncpu="$n_cpu" -v failed="$total_failed" -v p="$path" 'BEGIN {
        printf "%-16s ours/nginx: req/s %.2f (target >= 1.00), CPU per request %.2f (target <= 1.20), failed in all rounds %d (target 0)\n",
               p, orps / nrps, ocpu / ncpu, failed }'
done
echo "load after (1, 5, 15 min): $(load_average)"
