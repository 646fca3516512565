#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/windows-main-window.png and docs/windows-about-box.png, pictures of kelvomat.exe
# under Wine as the README shows them: the program on the end-to-end tests' desktop
# (tests/windows/desktop-session.sh: a virtual display, the Russian locale, Wine drawing the
# frames), connected by keys to the gateway simulator at 21.5 °C behind COM5 and taken once
# the first reading is in; then its About box, opened by Alt+H A. The builds are those of
# scripts/test-windows.sh, which runs first when they are missing. (scripts/screenshot.sh
# makes the Linux window's picture.)
set -euo pipefail
cd "$(dirname "$0")/.."

win64_build=build/win64
session=$PWD/$win64_build/screenshot-session
kelvomat=$PWD/$win64_build/src/kelvomat.exe

scripts/install-deps.sh --with-screenshot
[ -f "$kelvomat" ] || scripts/test-windows.sh
simulator=$(sed -n 's/^KELVOMAT_GATEWAY_SIM:FILEPATH=//p' "$win64_build/CMakeCache.txt")
wine64=$(sed -n 's/^KELVOMAT_WINE64:FILEPATH=//p' "$win64_build/CMakeCache.txt")

pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tests/windows/desktop-session.sh stop "$session" "$wine64" >/dev/null 2>&1 || true
}
trap stop_all EXIT

tests/windows/desktop-session.sh start "$session" "$wine64"
on_desktop() { tests/windows/desktop-session.sh run "$session" "$wine64" "$@"; }
prefix=$session/wineprefix

simulator_log=$session/simulator.log
"$simulator" --temp 21.5 --verbose </dev/null >"$session/simulator.pty" 2>"$simulator_log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$session/simulator.pty" ] && break; sleep 0.1; done
ln -sfn "$(head -n 1 "$session/simulator.pty")" "$prefix/dosdevices/com5"

on_desktop "$wine64" "$kelvomat" </dev/null >/dev/null 2>&1 &
pids+=($!)
window=$(on_desktop timeout 30 xdotool search --sync --onlyvisible --name '^Kelvomat$' | head -n 1)
sleep 0.5  # the window takes the keyboard's focus
# From Connect, which has the focus, Tab to the port name, the name typed over it, back to
# Connect, Return.
on_desktop xdotool key --delay 50 Tab
on_desktop xdotool type --delay 50 COM5
on_desktop xdotool key --delay 50 shift+Tab Return

# The reading is shown as soon as the second temperature byte has been read.
for _ in $(seq 100); do
  [ "$(grep -c ': read ' "$simulator_log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c ': read ' "$simulator_log")" -ge 2 ] || { echo "screenshot: no reading came" >&2; exit 1; }
sleep 0.5  # the repaint
mkdir -p docs
on_desktop import -window "$window" -strip docs/windows-main-window.png

on_desktop xdotool key --delay 100 alt+h a
about=$(on_desktop timeout 10 xdotool search --sync --onlyvisible --name '^About Kelvomat$' | head -n 1)
sleep 0.5
on_desktop import -window "$about" -strip docs/windows-about-box.png
on_desktop xdotool key Return
on_desktop xdotool key --delay 100 alt+f x
for picture in docs/windows-main-window.png docs/windows-about-box.png; do
  echo "$picture: $(identify -format '%wx%h' "$picture")"
done
