#!/bin/bash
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
nginx_port=${NGINX_PORT:-18432}
reading=23.5000
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() {
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
        sleep 0.1
    done
    echo "nothing answers on port $1" >&2
    exit 1
}

# CPU time of a process in clock ticks, user plus system.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# --- our server
"$bench_server" 0 >"$work/ours.port" 2>"$work/ours.err" &
pids+=($!)
ours_pid=$!
for _ in $(seq 100); do [ -s "$work/ours.port" ] && break; sleep 0.1; done
ours_port=$(head -1 "$work/ours.port")
wait_for_port "$ours_port"

# --- nginx: one process, no access log, the same bodies from memory (the page has no
# "$", which nginx would take for a variable; the comparison below would tell)
curl -s "http://127.0.0.1:$ours_port/" >"$work/page.body"
escaped_page=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\r$/\\r/' "$work/page.body" |
               awk '{ printf "%s\\n", $0 }')
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
master_process off;
daemon off;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        location = / {
            if (\$args = "Themperature") { return 200 "$reading"; }
            return 200 "$escaped_page";
        }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx.conf" &
pids+=($!)
nginx_pid=$!
wait_for_port "$nginx_port"

for path in "/" "/?Themperature"; do
    if ! cmp -s <(curl -s "http://127.0.0.1:$ours_port$path") <(curl -s "http://127.0.0.1:$nginx_port$path"); then
        echo "the servers answer $path with different bodies" >&2
        exit 1
    fi
done

# Runs ab once against one server and path; prints: rps failed p99 cpu_us_per_request
measure() {
    local pid=$1 url=$2 before after out
    before=$(cpu_ticks "$pid")
    out=$(ab -n "$requests" -c "$concurrency" "$url" 2>&1)
    after=$(cpu_ticks "$pid")
    awk -v cpu=$((after - before)) -v hz="$ticks_per_second" -v n="$requests" '
        /^Requests per second:/ { rps = $4 }
        /^Failed requests:/     { failed = $3 }
        /^  99%/                { p99 = $2 }
        END { printf "%s %s %s %.2f\n", rps, failed, p99, cpu / hz / n * 1e6 }' <<<"$out"
}

# The median of each column of a file of measurements.
medians() {
    local file=$1 column middle
    middle=$((($(wc -l <"$file") + 1) / 2))
    for column in 1 2 3 4; do
        cut -d' ' -f"$column" "$file" | sort -g | sed -n "${middle}p"
    done | paste -sd' '
}

# The two servers take turns, so that a disturbance of the machine hits both alike.
printf "%s requests, %s at a time, median of %s rounds\n" "$requests" "$concurrency" "$rounds"
printf "%-16s %-9s %10s %7s %7s %11s\n" path server "req/s" failed "p99 ms" "CPU us/req"
for path in "/" "/?Themperature"; do
    ab -q -n 1000 -c "$concurrency" "http://127.0.0.1:$ours_port$path" >/dev/null 2>&1 || true  # warm-up
    ab -q -n 1000 -c "$concurrency" "http://127.0.0.1:$nginx_port$path" >/dev/null 2>&1 || true
    : >"$work/ours.runs"
    : >"$work/nginx.runs"
    for _ in $(seq "$rounds"); do
        measure "$ours_pid" "http://127.0.0.1:$ours_port$path" >>"$work/ours.runs"
        measure "$nginx_pid" "http://127.0.0.1:$nginx_port$path" >>"$work/nginx.runs"
    done
    read -r o_rps o_failed o_p99 o_cpu < <(medians "$work/ours.runs")
    read -r n_rps n_failed n_p99 n_cpu < <(medians "$work/nginx.runs")
    total_failed=$(awk '{ sum += $2 } END { print sum }' "$work/ours.runs")
    printf "%-16s %-9s %10s %7s %7s %11s\n" "$path" kelvomat "$o_rps" "$o_failed" "$o_p99" "$o_cpu"
    printf "%-16s %-9s %10s %7s %7s %11s\n" "$path" nginx "$n_rps" "$n_failed" "$n_p99" "$n_cpu"
    awk -v orps="$o_rps" -v nrps="$n_rps" -v ocpu="$o_cpu" -v ncpu="$n_cpu" -v failed="$total_failed" -v p="$path" 'BEGIN {
        printf "%-16s ours/nginx: req/s %.2f (target >= 1.00), CPU per request %.2f (target <= 1.20), failed in all rounds %d (target 0)\n",
               p, orps / nrps, ocpu / ncpu, failed }'
done
