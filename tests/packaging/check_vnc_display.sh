#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_vnc_display.sh SOURCE_DIR
# The quick start's VNC display asks no password, so it must listen on the loopback
# address only: while scripts/vnc-display.sh runs a command, every listener on port
# 5900 is on 127.0.0.1 or ::1.
set -euo pipefail
listeners=$("$1/scripts/vnc-display.sh" ss -Hltn 'sport = :5900')
echo "$listeners"
[ -n "$listeners" ] || { echo "nothing listens on port 5900"; exit 1; }
beyond=$(awk '{print $4}' <<<"$listeners" | grep -vE '^(127\.[0-9.]+|\[::1\]):5900$' || true)
[ -z "$beyond" ] || { echo "port 5900 is open beyond the loopback address: $beyond"; exit 1; }
echo "loopback only"
