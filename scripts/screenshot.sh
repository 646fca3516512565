#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes packaging/screenshot.png, the picture of the main window that the AppStream
# metadata shows: Kelvomat on a virtual X display, connected to the gateway simulator at
# 21.5 °C, taken once the first reading is in. The metadata links to it on the maker's
# site (see packaging/CMakeLists.txt), where it has to be published.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --on-display ]; then
  scripts/install-deps.sh --with-screenshot
  scripts/build.sh build/app -DKELVOMAT_TESTS=OFF -DKELVOMAT_BENCH=OFF
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" --on-display
fi

# A fixed port name, so that the picture changes only when the window does.
port_link=/tmp/kelvomat-screenshot-port
simulator_log=$(mktemp)
build/app/tools/kelvomat-gateway-sim --temp 21.5 --link "$port_link" --verbose \
  </dev/null >/dev/null 2>"$simulator_log" &
simulator=$!
LANG=C.UTF-8 build/app/src/kelvomat 2>/dev/null &
kelvomat=$!
trap 'kill "$kelvomat" "$simulator" 2>/dev/null; rm -f "$simulator_log"' EXIT

window=$(timeout 30 xdotool search --sync --name '^Kelvomat$' | head -n 1)
# The controls sit where the window's layout puts them, below the menu bar: whatever
# the window is taller than its 137-pixel client area.
eval "$(xdotool getwindowgeometry --shell "$window")"
row=$((HEIGHT - 137 + 28))
xdotool mousemove --window "$window" 50 "$row" click 1 key ctrl+a type "$port_link"
xdotool key Home mousemove --window "$window" 136 "$row" click 1

# The reading is shown as soon as the second temperature byte has been read.
for _ in $(seq 100); do
  [ "$(grep -c ': read ' "$simulator_log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c ': read ' "$simulator_log")" -ge 2 ] || { echo "screenshot: no reading came" >&2; exit 1; }
sleep 0.5  # the repaint
import -window "$window" -strip packaging/screenshot.png
echo "packaging/screenshot.png: $(identify -format '%wx%h' packaging/screenshot.png)"
