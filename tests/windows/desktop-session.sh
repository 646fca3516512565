#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop that kelvomat.exe's end-to-end tests run on (ctest runs it as a fixture;
# scripts/screenshot-windows.sh and bench/wine_bench.sh use it too):
#   desktop-session.sh start DIR WINE64
#       starts a virtual X display (Xvfb, the first free one from :71 on) and, on it, Wine's
#       server for the prefix DIR/wineprefix (created on first use) with a Russian locale
#       of its own, ru_RU.UTF-8, built under DIR/locale; Wine draws the windows' frames
#       itself (Managed=N), and a web address that the program opens goes to a recorder
#       that appends it to DIR/browsed instead of a browser. DIR/environment then holds
#       the variables that a program run on this desktop needs, one NAME=VALUE a line.
#   desktop-session.sh run DIR WINE64 COMMAND...
#       runs COMMAND with the variables of DIR/environment
#   desktop-session.sh stop DIR WINE64
#       stops Wine's server and the display
# Every Wine program of the tests runs with DIR/environment: with another locale Wine
# takes code page 1252 and the decimal point, and a prefix's programs must share one.
set -euo pipefail

command=$1
dir=$2
wine64=$3
shift 3
prefix=$dir/wineprefix

wineserver_of() {
  local beside
  beside="$(dirname "$1")/wineserver"
  [ -x "$beside" ] && echo "$beside" || echo wineserver
}

# Without a window manager Wine waits 2 s at every closing window for one that never
# answers; drawing the frames itself, it does not wait.
registry_settings() {
  cat <<EOF
HKCU\\Software\\Wine\\X11 Driver|Managed|N
HKCU\\Software\\Wine\\WineBrowser|Browsers|$dir/browser
HKCU\\Control Panel\\International|sDecimal|,
EOF
}

# Runs a command with the desktop's variables. (A shell that took them itself would try
# the locale before it knew where to find it.)
on_desktop() {
  local variables
  mapfile -t variables <"$dir/environment"
  env "${variables[@]}" "$@"
}

build_locale() {
  [ -f "$dir/locale/ru_RU.UTF-8/LC_NUMERIC" ] && return
  mkdir -p "$dir/locale"
  localedef -i ru_RU -f UTF-8 "$dir/locale/ru_RU.UTF-8"
}

# The X server refuses a display that another one holds; the first free one from :71 on.
start_display() {
  local number
  for number in $(seq 71 99); do
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 50); do
      if [ -S "/tmp/.X11-unix/X$number" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        echo ":$number"
        return
      fi
      kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
  done
  echo "no free X display from :71 to :99" >&2
  return 1
}

# Wine draws the buttons of the frames it draws with its Marlett font, which this Wine
# finds in the prefix's fonts only (else they show as the letters 0, 1 and r).
install_marlett() {
  local fonts=$prefix/drive_c/windows/Fonts
  [ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
}

write_browser() {
  cat >"$dir/browser" <<EOF
#!/bin/sh
# Wine's web browser for the tests: records the address it was asked to open.
printf '%s\n' "\$1" >>"$dir/browsed"
EOF
  chmod +x "$dir/browser"
}

start() {
  mkdir -p "$dir"
  stop 2>/dev/null  # what an interrupted run left
  build_locale
  write_browser
  local display
  display=$(start_display)
  cat >"$dir/environment" <<EOF
DISPLAY=$display
WINEPREFIX=$prefix
WINEDEBUG=-all
LOCPATH=$dir/locale
LANG=ru_RU.UTF-8
LC_ALL=ru_RU.UTF-8
EOF
  # Wine's server keeps the output of whoever starts it: ctest would wait for it.
  on_desktop "$(wineserver_of "$wine64")" -p </dev/null >/dev/null 2>&1 || true
  on_desktop "$wine64" wineboot </dev/null >"$dir/wineboot.log" 2>&1
  install_marlett
  local key name value
  while IFS='|' read -r key name value; do
    on_desktop "$wine64" reg add "$key" /v "$name" /d "$value" /f </dev/null >/dev/null 2>&1
  done < <(registry_settings)
  rm -f "$dir/browsed"
}

stop() {
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix "$(wineserver_of "$wine64")" -k 2>/dev/null || true
  fi
  if [ -s "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
  fi
}

case $command in
  start) start ;;
  run) on_desktop "$@" ;;
  stop) stop ;;
  *) echo "usage: $0 start|run|stop DIR WINE64 [COMMAND...]" >&2; exit 2 ;;
esac
