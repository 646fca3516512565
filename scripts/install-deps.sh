#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, running and testing Kelvomat needs on Debian 12 (as root,
# or through sudo). Only packages that are missing are installed.
set -euo pipefail

# help2man makes the simulator's manual page; dpkg-dev's dpkg-shlibdeps, the package's
# dependencies.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev
                fonts-liberation help2man dpkg-dev)
# The last line: the checks of the package, the desktop files and the VNC display.
test_packages=(libgtest-dev libgmock-dev xvfb xauth chromium nginx apache2-utils curl
               clang libclang-rt-14-dev valgrind clang-format
               lintian appstream desktop-file-utils tigervnc-standalone-server iproute2)
bench_packages=(nginx apache2-utils wrk curl gnuplot-nox xvfb xauth xdotool x11-utils stress-ng)
# scripts/try.sh without a display: an X server that serves its screen over VNC.
vnc_packages=(tigervnc-standalone-server)
# scripts/screenshot.sh: a virtual display, input to the window, a picture of it.
screenshot_packages=(xvfb xauth xdotool imagemagick)
# The Windows build: mingw-w64 for both targets, Wine to run the 64-bit tests. The second
# line: the end-to-end tests of kelvomat.exe, built natively with GoogleTest, on a virtual
# display with keys from xdotool, Wine's own fonts (MS Sans Serif among them), a Russian
# locale built from the locales package's sources, and curl as the status page's client.
# The third: the exe's icon rendered from its SVG (rsvg-convert) and packed (icotool), the
# exe's resources read back (wrestool), and the release: its zips, and git for the last
# commit's time that every time stamp in it takes and for the clones its check builds.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine googletest
                  libgtest-dev libgmock-dev xvfb xdotool fonts-wine locales curl
                  librsvg2-bin icoutils zip git)

wanted=("${build_packages[@]}")
case "${1:-}" in
  --with-tests) wanted+=("${test_packages[@]}") ;;
  --with-bench) wanted+=("${bench_packages[@]}") ;;
  --with-vnc) wanted+=("${vnc_packages[@]}") ;;
  --with-screenshot) wanted+=("${screenshot_packages[@]}") ;;
  --with-windows) wanted+=("${windows_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
