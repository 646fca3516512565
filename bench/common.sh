# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# Sourced by the benchmark scripts: a scratch folder $work and the processes in $pids,
# both gone when the calling script exits; the time from a program's start to its window
# on the display (watch_maps, start_and_time); measuring with ab; and our HTTP bench server
# and nginx answering the same bodies on 127.0.0.1:
#   start_servers <kelvomat-http-bench-server>
# sets ours_pid, ours_port, nginx_pid and nginx_port. NGINX_PORT chooses nginx's port
# (default 18432).

nginx_port=${NGINX_PORT:-18432}
served_reading=23.5000

work=$(mktemp -d)
pids=()
# Last started, first stopped: a program goes before what it uses, such as its display.
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_all EXIT

# Stops one process started here and forgets it, so that its number, once free, is not
# killed again at the end.
stop_process() {
    local kept=() pid
    kill "$1"
    wait "$1" 2>/dev/null || true
    for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    pids=("${kept[@]}")
}

fail() {
    echo "$*" >&2
    exit 1
}

# Waits up to <tenths> tenths of a second for a command to succeed.
wait_until() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

port_answers() { curl -s -o /dev/null "http://127.0.0.1:$1/"; }
port_in_use() { ss -Hltn "sport = :$1" | grep -q .; }
wait_for_port() { wait_until 100 port_answers "$1" || fail "nothing answers on port $1"; }

# Every window the X server maps, as "<seconds since the epoch> <window>" lines in
# $work/maps, stamped when xev reports the map.
watch_maps() {
    mkfifo "$work/xev.fifo"
    : >"$work/maps"
    xev -root -event substructure >"$work/xev.fifo" &
    pids+=($!)
    local line stamp window
    while IFS= read -r line; do
        [[ $line == MapNotify* ]] || continue
        stamp=$EPOCHREALTIME
        IFS= read -r line
        window=${line#*window }
        echo "$stamp ${window%%,*}" >>"$work/maps"
    done <"$work/xev.fifo" &
    pids+=($!)
    sleep 0.5  # xev selects the root window's events
}

map_count() { wc -l <"$work/maps"; }
more_maps_than() { [ "$(map_count)" -gt "$1" ]; }

# Starts a program and waits for its first window to be mapped; sets started_pid,
# started_window and started_ms (from the start to the map, in milliseconds).
start_and_time() {
    local before start stamp
    before=$(map_count)
    start=$EPOCHREALTIME
    "$@" >>"$work/programs.log" 2>&1 &
    started_pid=$!
    pids+=("$started_pid")
    wait_until 300 more_maps_than "$before" || fail "no window from $1 within 30 s"
    read -r stamp started_window < <(sed -n "$((before + 1))p" "$work/maps")
    started_ms=$(awk -v a="$start" -v b="$stamp" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# CPU time of a process in clock ticks, user plus system.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# <ticks> of CPU time spread over <requests>, in microseconds per request.
cpu_us_per_request() {
    awk -v ticks="$1" -v hz="$(getconf CLK_TCK)" -v n="$2" 'BEGIN { printf "%.2f\n", ticks / hz / n * 1e6 }'
}

# The median of each of the first <columns> columns of a file of measurements.
medians() {
    local file=$1 columns=$2 column middle
    middle=$((($(wc -l <"$file") + 1) / 2))
    for column in $(seq "$columns"); do
        cut -d' ' -f"$column" "$file" | sort -g | sed -n "${middle}p"
    done | paste -sd' '
}

# "median lowest highest" of numbers on stdin, one a line.
spread() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# The kernel's counts for the whole machine: connections turned away because a
# listener's queue was full, and SYNs sent again.
tcp_counters() {
    awk '/^TcpExt:/ {
        if (!names) { names = split($0, name); next }
        for (i = 2; i <= NF; ++i) count[name[i]] = $i
    } END { print count["ListenOverflows"], count["TCPSynRetrans"] }' /proc/net/netstat
}

# Runs ab with the given arguments, adding -r so that a reset counts as a failed request
# instead of ending the run. Prints "req/s failed p50_ms p99_ms longest_ms slow
# overflows syns_resent": slow counts the requests that took 1 s or more (the kernel
# sends a dropped SYN or handshake again after 1 s, then after 2 s more, ...); the last
# two are the growth of tcp_counters meanwhile. Returns 1 if ab gave no figures.
ab_figures() {
    local out before after slow
    read -ra before < <(tcp_counters)
    out=$(ab -r -g "$work/times.tsv" "$@" 2>&1) || true
    read -ra after < <(tcp_counters)
    if ! grep -q '^Requests per second:' <<<"$out"; then
        echo "ab $*: $(tail -1 <<<"$out")" >&2
        return 1
    fi
    slow=$(awk -F'\t' 'NR > 1 && $5 >= 1000 { n++ } END { print n + 0 }' "$work/times.tsv")
    awk -v slow="$slow" -v overflows=$((after[0] - before[0])) -v syns=$((after[1] - before[1])) '
        /^Requests per second:/ { rps = $4 }
        /^Failed requests:/     { failed = $3 }
        /^  50%/                { p50 = $2 }
        /^  99%/                { p99 = $2 }
        /^ 100%/                { longest = $2 }
        END { print rps, failed, p50, p99, longest, slow, overflows, syns }' <<<"$out"
}

# One round of <requests> requests, <concurrency> at a time, against the server <pid> at
# <url>: "req/s failed p99_ms longest_ms slow overflows syns_resent cpu_us_per_request".
# A round that ab could not finish counts all its requests as failed.
measure_round() {
    local pid=$1 url=$2 requests=$3 concurrency=$4 before after rps failed p99 longest slow overflows syns
    before=$(cpu_ticks "$pid")
    if read -r rps failed _ p99 longest slow overflows syns < <(ab_figures -n "$requests" -c "$concurrency" "$url"); then
        after=$(cpu_ticks "$pid")
        echo "$rps $failed $p99 $longest $slow $overflows $syns $(cpu_us_per_request $((after - before)) "$requests")"
    else
        echo "0 $requests 0 0 0 0 0 0"
    fi
}

# <rounds> rounds of measure_round against two servers, <pid> and <url> of each, taking
# turns so that a disturbance of the machine hits both alike, after a warm-up; the rounds'
# figures go to the two files named.
measure_pair() {
    local pid_a=$1 url_a=$2 runs_a=$3 pid_b=$4 url_b=$5 runs_b=$6 requests=$7 concurrency=$8 rounds=$9
    ab -q -n 1000 -c 10 "$url_a" >/dev/null 2>&1 || true
    ab -q -n 1000 -c 10 "$url_b" >/dev/null 2>&1 || true
    : >"$runs_a"
    : >"$runs_b"
    for _ in $(seq "$rounds"); do
        measure_round "$pid_a" "$url_a" "$requests" "$concurrency" >>"$runs_a"
        measure_round "$pid_b" "$url_b" "$requests" "$concurrency" >>"$runs_b"
    done
}

# measure_pair for <path> against the two servers started by start_servers; the rounds'
# figures go to $work/ours.runs and $work/nginx.runs.
measure_both() {
    local path=$1 requests=$2 concurrency=$3 rounds=$4
    measure_pair "$ours_pid" "http://127.0.0.1:$ours_port$path" "$work/ours.runs" \
        "$nginx_pid" "http://127.0.0.1:$nginx_port$path" "$work/nginx.runs" "$requests" "$concurrency" "$rounds"
}

start_ours() {
    "$1" 0 >"$work/ours.port" 2>"$work/ours.err" &
    pids+=($!)
    ours_pid=$!
    wait_until 100 test -s "$work/ours.port" || fail "$1 did not start: $(cat "$work/ours.err")"
    ours_port=$(head -1 "$work/ours.port")
    wait_for_port "$ours_port"
}

# nginx: one process, no access log, the same bodies from memory (the page has no "$",
# which nginx would take for a variable; the comparison in start_servers would tell).
start_nginx() {
    local escaped_page
    port_in_use "$nginx_port" && fail "port $nginx_port is in use; choose another with NGINX_PORT="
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
            if (\$args = "Themperature") { return 200 "$served_reading"; }
            return 200 "$escaped_page";
        }
    }
}
CONF
    nginx -p "$work/nginx" -c "$work/nginx.conf" &
    pids+=($!)
    nginx_pid=$!
    wait_for_port "$nginx_port"
}

start_servers() {
    local path
    start_ours "$1"
    start_nginx
    for path in "/" "/?Themperature"; do
        if ! cmp -s <(curl -s "http://127.0.0.1:$ours_port$path") <(curl -s "http://127.0.0.1:$nginx_port$path"); then
            fail "the servers answer $path with different bodies"
        fi
    done
}
