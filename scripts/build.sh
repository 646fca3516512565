#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds Kelvomat into the given directory (default: build).
# Further arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir"
