#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what a user downloads, into build/release:
#   kelvomat-<version>-win32.zip and -win64.zip: the stripped kelvomat.exe of each Windows
#     build with a short README and the licence;
#   kelvomat_<version>_amd64.deb: the Debian package;
#   SHA256SUMS of the three.
# Installs what is missing (the Linux build, mingw-w64), builds Release, and checks each
# exe before it is packed (scripts/check-windows-exe.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps.sh --with-windows

version=$(sed -n 's/^project(Kelvomat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=build/release
rm -rf "$out"
mkdir -p "$out"

windows_package() {
  local bits=$1 kind=$2 triplet=$3
  local build=build/release-win$bits stage="$out/kelvomat-$version-win$bits"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOMAT_WERROR=ON -DKELVOMAT_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw$bits.cmake" >/dev/null
  cmake --build "$build" --target kelvomat
  mkdir -p "$stage"
  "$triplet-strip" -o "$stage/kelvomat.exe" "$build/src/kelvomat.exe"
  scripts/check-windows-exe.sh "$stage/kelvomat.exe" "$kind"
  # Windows' own editor wants CR LF.
  sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  (cd "$out" && cmake -E tar cf "kelvomat-$version-win$bits.zip" --format=zip "kelvomat-$version-win$bits")
  rm -rf "$stage"
}

echo "== Windows 32-bit"
windows_package 32 PE32 i686-w64-mingw32
echo "== Windows 64-bit"
windows_package 64 PE32+ x86_64-w64-mingw32

echo "== Debian package"
cmake -S . -B build/release-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVOMAT_TESTS=OFF -DKELVOMAT_BENCH=OFF >/dev/null
cmake --build build/release-deb
(cd build/release-deb && cpack -G DEB >/dev/null)
cp build/release-deb/kelvomat_"$version"_*.deb "$out/"

(cd "$out" && sha256sum ./*.zip ./*.deb | sed 's| \./| |' >SHA256SUMS && cat SHA256SUMS)
ls -l "$out"
