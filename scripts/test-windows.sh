#!/usr/bin/env bash
# Installs what is missing, cross-builds the parts of Kelvomat that build for Windows
# (see windows/CMakeLists.txt) with warnings as errors, 64-bit and 32-bit, and runs the
# 64-bit tests under Wine against gateway simulators on this machine's pseudo-terminals.
# The 32-bit build is compiled and linked only: nothing here runs 32-bit code.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-windows

jobs=$(nproc)
sim_build=build/native
win64_build=build/win64
win32_build=build/win32

echo "== the gateway simulator, native"
cmake -S . -B "$sim_build" -G Ninja -DKELVOMAT_TESTS=OFF -DKELVOMAT_BENCH=OFF >/dev/null
cmake --build "$sim_build" --target kelvomat-gateway-sim -j "$jobs"

echo "== Windows 64-bit"
cmake -S windows -B "$win64_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DKELVOMAT_WERROR=ON -DKELVOMAT_GATEWAY_SIM="$PWD/$sim_build/tools/kelvomat-gateway-sim" >/dev/null
cmake --build "$win64_build" -j "$jobs"

echo "== Windows 32-bit (compiled and linked, not run)"
cmake -S windows -B "$win32_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw32.cmake" \
  -DKELVOMAT_WERROR=ON >/dev/null
cmake --build "$win32_build" -j "$jobs"

echo "== tests under Wine"
# One after another: they share the gateways and Wine's server.
ctest --test-dir "$win64_build" --output-on-failure
