#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, cross-builds Kelvomat for Windows with warnings as errors,
# 64-bit and 32-bit, and runs the 64-bit tests under Wine (tests/windows/CMakeLists.txt):
# those of the Win32 backends against gateway simulators on this machine's
# pseudo-terminals, and kelvomat.exe end to end on a virtual display
# (tests/windows/end_to_end.cmake). The 32-bit build is compiled, linked and its exe
# checked, not run: nothing here runs 32-bit code. However the run ends, it leaves no
# simulator, no Wine server and no X display running.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-windows

jobs=$(nproc)
win64_build=build/win64
win32_build=build/win32

# ctest stops the tests' session at its end; this stops one that a failure or an
# interruption cut short. Wine's server is the one beside the Wine that ran the tests.
stop_session() {
  local wine64
  wine64=$(sed -n 's/^KELVOMAT_WINE64:FILEPATH=//p' "$win64_build/CMakeCache.txt" 2>/dev/null || true)
  WINEPREFIX="$PWD/$win64_build/wineprefix" \
    tests/windows/test-session.sh stop "$PWD/$win64_build/test-session" "$wine64" >/dev/null 2>&1 || true
  tests/windows/desktop-session.sh stop "$PWD/$win64_build/desktop-session" "$wine64" >/dev/null 2>&1 || true
}
trap stop_session EXIT
trap 'exit 130' INT TERM

echo "== the gateway simulator and the end-to-end tests, native"
# Those of scripts/test.sh's build when there is one, else a build of their own.
if [ -f build/test/build.ninja ]; then
  sim_build=build/test
else
  sim_build=build/native
  cmake -S . -B "$sim_build" -G Ninja -DKELVOMAT_BENCH=OFF >/dev/null
fi
cmake --build "$sim_build" --target kelvomat-gateway-sim win32_end_to_end_tests win32_server_load_tests -j "$jobs"

echo "== Windows 64-bit"
cmake -S . -B "$win64_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DKELVOMAT_WERROR=ON -DKELVOMAT_GATEWAY_SIM="$PWD/$sim_build/tools/kelvomat-gateway-sim" \
  -DKELVOMAT_WIN32_END_TO_END_TESTS="$PWD/$sim_build/tests/win32_end_to_end_tests" >/dev/null
cmake --build "$win64_build" -j "$jobs"

echo "== Windows 32-bit (compiled and linked, not run)"
cmake -S . -B "$win32_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw32.cmake" \
  -DKELVOMAT_WERROR=ON >/dev/null
cmake --build "$win32_build" -j "$jobs"
# What needs no running: the exe's kind and the DLLs it imports.
ctest --test-dir "$win32_build" -L exe --output-on-failure

echo "== tests under Wine"
# One after another: they share the gateways, Wine's servers and the display's keyboard.
ctest --test-dir "$win64_build" --output-on-failure
