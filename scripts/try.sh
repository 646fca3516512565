#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Kelvomat and starts it together with the gateway
# simulator, so that it can be tried without hardware.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/app -DKELVOMAT_TESTS=OFF -DKELVOMAT_BENCH=OFF

port_link=/tmp/kelvomat-gateway
build/app/tools/kelvomat-gateway-sim --curve --link "$port_link" </dev/null >/dev/null &
simulator=$!
trap 'kill "$simulator" 2>/dev/null' EXIT

cat <<TEXT

  The gateway simulator is running. In Kelvomat:
    - type $port_link into "Port Name" and press Connect: the reading appears;
    - press Start and open http://localhost:80/ in a browser (as a user without the
      right to port 80, type 8080 into "Server Port" first).

TEXT
kelvomat=(build/app/src/kelvomat)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # No desktop here (a server, a container): a display of its own, shown over VNC on the
  # loopback address only, since it asks no password.
  scripts/install-deps.sh --with-vnc
  kelvomat=(scripts/vnc-display.sh "${kelvomat[@]}")
  echo "  No display found: open a VNC viewer on localhost:5900 to see Kelvomat. From another"
  echo "  machine, tunnel it first: ssh -L 5900:localhost:5900 HOST, then localhost:5900."
fi
"${kelvomat[@]}"
