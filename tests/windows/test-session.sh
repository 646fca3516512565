#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The world the Windows tests run in under Wine (ctest runs it as a fixture):
#   test-session.sh start DIR WINE64 SIM CELSIUS
#       starts Wine's server in WINEPREFIX (creating the prefix on first use) and three
#       gateway simulators on pseudo-terminals, reached from Wine as COM5 (working, at
#       CELSIUS, recording what it receives in DIR/working.record), COM6 (silent) and
#       COM7 (hangs up after the setup command)
#   test-session.sh line DIR
#       checks that the working gateway's terminal is set to 115200 baud, 8N2, without
#       handshake
# The files in DIR are named after the gateways, not their ports: on Windows, COM5 with
# any extension is the port itself.
#   test-session.sh stop DIR WINE64
#       stops the simulators and Wine's server and removes the COM ports
set -euo pipefail

command=$1
dir=$2
shift 2
dosdevices=${WINEPREFIX:-}/dosdevices
declare -A ports=([working]=com5 [silent]=com6 [hangup]=com7)

wineserver_of() {
  local beside
  beside="$(dirname "$1")/wineserver"
  [ -x "$beside" ] && echo "$beside" || echo wineserver
}

# Waits until the simulator has printed its terminal's path, and prints it.
terminal_of() {
  local gateway=$1
  for _ in $(seq 100); do
    if [ -s "$dir/$gateway.pty" ]; then
      head -n 1 "$dir/$gateway.pty"
      return
    fi
    sleep 0.1
  done
  echo "the simulator for $gateway did not start:" >&2
  cat "$dir/$gateway.log" >&2
  return 1
}

start_gateway() {
  local sim=$1 gateway=$2
  shift 2
  "$sim" "$@" </dev/null >"$dir/$gateway.pty" 2>"$dir/$gateway.log" &
  echo $! >"$dir/$gateway.pid"
}

start() {
  local wine64=$1 sim=$2 celsius=$3
  mkdir -p "$dir" "$WINEPREFIX"
  stop_gateways  # those of a run that was interrupted
  # Wine's server keeps the output of whoever starts it: ctest would wait for it.
  # It refuses to start when one already serves this prefix, which is as good.
  "$(wineserver_of "$wine64")" -p </dev/null >/dev/null 2>&1 || true
  "$wine64" wineboot </dev/null >/dev/null 2>&1
  rm -f "$dir/working.record"
  start_gateway "$sim" working --temp "$celsius" --conversion-ms 300 --record "$dir/working.record"
  start_gateway "$sim" silent --fault silent
  start_gateway "$sim" hangup --fault hangup-after=1
  local gateway terminal
  for gateway in "${!ports[@]}"; do
    terminal=$(terminal_of "$gateway")
    ln -sfn "$terminal" "$dosdevices/${ports[$gateway]}"
  done
  # A line other than the gateway's, so that only the tests can have set it. (Linux
  # keeps a pseudo-terminal at 8 data bits without parity: those cannot differ.)
  stty -F "$(terminal_of working)" 9600 -cstopb
}

line() {
  local settings expected missing=0
  settings=" $(stty -F "$(terminal_of working)" -a | tr '\n;' '  ') "
  for expected in "speed 115200 baud" " cs8 " " cstopb " " -parenb " " -crtscts "; do
    if [[ "$settings" != *"$expected"* ]]; then
      echo "the working gateway's terminal lacks \"$expected\"" >&2
      missing=1
    fi
  done
  echo "$settings"
  return $missing
}

stop_gateways() {
  local gateway
  for gateway in "${!ports[@]}"; do
    rm -f "$dosdevices/${ports[$gateway]}"
    if [ -s "$dir/$gateway.pid" ]; then
      kill "$(cat "$dir/$gateway.pid")" 2>/dev/null || true
      rm -f "$dir/$gateway.pid"
    fi
  done
}

stop() {
  local wine64=$1
  stop_gateways
  "$(wineserver_of "$wine64")" -k 2>/dev/null || true
}

case $command in
  start) start "$@" ;;
  line) line ;;
  stop) stop "$@" ;;
  *) echo "usage: $0 start|line|stop DIR ..." >&2; exit 2 ;;
esac
