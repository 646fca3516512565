#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vnc-display.sh COMMAND [ARGUMENT]...
# Runs COMMAND on an X display of its own, 640x480, that a VNC viewer sees on port 5900
# of the loopback address only, without a password: from another machine, through an
# SSH tunnel (ssh -L 5900:localhost:5900 HOST). The display ends with the command.
set -euo pipefail

log=$(mktemp)
# -localhost keeps the VNC port off every other address: that alone makes going without
# a password acceptable. Xvnc writes its display number once it takes clients.
coproc XVNC {
  exec Xvnc -displayfd 1 -rfbport 5900 -localhost -SecurityTypes None -geometry 640x480 2>"$log"
}
xvnc=$XVNC_PID
trap 'kill "$xvnc" 2>/dev/null; rm -f "$log"' EXIT
if ! read -r -t 10 display <&"${XVNC[0]}"; then
  echo "vnc-display.sh: Xvnc did not start:" >&2
  cat "$log" >&2
  exit 1
fi
DISPLAY=:$display "$@"
