#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a Windows build of Kelvomat is what a user can run as it is: a GUI program of
# the expected kind (PE32 for 32-bit Windows, PE32+ for 64-bit) that imports nothing but
# the DLLs every Windows has, so that it needs no installer and nothing beside it.
#   scripts/check-windows-exe.sh EXE PE32|PE32+
set -euo pipefail

exe=$1
kind=$2
system_dlls="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll"

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
failed=0
magic=$(sed -n 's/^Magic.*(\(.*\))$/\1/p' <<<"$headers")
if [ "$magic" != "$kind" ]; then
  echo "$exe: not $kind but ${magic:-unreadable}" >&2
  failed=1
fi
if ! grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers"; then
  echo "$exe: not a GUI program: $(grep '^Subsystem' <<<"$headers")" >&2
  failed=1
fi
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  if [[ " $system_dlls " != *" $dll "* ]]; then
    echo "$exe: imports $dll, which Windows does not have" >&2
    failed=1
  fi
done
[ -n "$imports" ] || { echo "$exe: imports nothing: not read" >&2; failed=1; }
[ $failed -eq 0 ] && echo "$exe: $kind, Windows GUI, imports only: $(echo $imports)"
exit $failed
