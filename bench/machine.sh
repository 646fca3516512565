#!/bin/bash
# SPDX-License-Identifier: MIT
# The machine and build the benchmark figures come from.
#   bench/machine.sh [build-dir]   (default: build)
set -euo pipefail

build=${1:-build}

package_version() { dpkg-query -W -f '${Version}' "$1" 2>/dev/null || echo "not installed"; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }

# shellcheck source=/dev/null  # the system's own file
source /etc/os-release
compiler=$(cache_value CMAKE_CXX_COMPILER)
echo "date:       $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "CPU:        $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores$(lscpu | grep -q '^Hypervisor vendor' && echo " (virtual machine, $(lscpu | sed -n 's/^Hypervisor vendor: *//p'))")"
echo "memory:     $(free -m | awk '/^Mem:/ { printf "%.1f GiB", $2 / 1024 }')"
echo "system:     $PRETTY_NAME (Debian $(cat /etc/debian_version)), kernel $(uname -r)"
echo "compiler:   $("${compiler:-c++}" --version | head -1)"
echo "Qt:         $(package_version libqt6core6)"
echo "build:      $build, CMAKE_BUILD_TYPE=$(cache_value CMAKE_BUILD_TYPE)"
echo "tools:      nginx $(package_version nginx), ab $(package_version apache2-utils), Xvfb $(package_version xvfb), gnuplot $(package_version gnuplot-nox)"
echo "load:       $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
