#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what a user downloads, into build/release:
#   kelvomat-<version>-win32.zip and -win64.zip: the stripped kelvomat.exe of each Windows
#     build with a short README and the licence;
#   kelvomat_<version>_amd64.deb: the Debian package;
#   SHA256SUMS of the three.
# Installs what is missing (the Linux build, mingw-w64), builds Release, and checks each
# exe before it is packed (scripts/check-windows-exe.sh).
# The same commit gives the same bytes wherever and whenever it is built
# (scripts/check-reproducible-release.sh checks that): every time stamp is the last
# commit's time, SOURCE_DATE_EPOCH (unless it is set already), which the linker, strip
# and CPack take; the build tree's path is kept out of the binaries; the zips are packed
# with fixed times, order and permissions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps.sh --with-windows

version=$(sed -n 's/^project(Kelvomat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
release_flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD/=")
out=build/release
rm -rf "$out"
mkdir -p "$out"

# Packs FOLDER (in $out) into ZIP with nothing of this machine in it: every entry with the
# release's time (zip stores local times, hence UTC), files in name order, fixed
# permissions, no folder entries and no extra fields (owner, access and change times).
pack_zip() {
  local zip=$1 folder=$2
  (
    cd "$out"
    find "$folder" -type f -exec chmod 0644 {} +
    find "$folder" -type f -name '*.exe' -exec chmod 0755 {} +
    find "$folder" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
    find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$zip" -@
  )
}

windows_package() {
  local bits=$1 kind=$2 triplet=$3
  local build=build/release-win$bits stage="$out/kelvomat-$version-win$bits"
  cmake -S . -B "$build" -G Ninja "${release_flags[@]}" -DKELVOMAT_WERROR=ON -DKELVOMAT_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw$bits.cmake" >/dev/null
  cmake --build "$build" --target kelvomat
  mkdir -p "$stage"
  "$triplet-strip" -o "$stage/kelvomat.exe" "$build/src/kelvomat.exe"
  scripts/check-windows-exe.sh "$stage/kelvomat.exe" "$kind" "$version"
  # Windows' own editor wants CR LF, and before Windows 10 a byte order mark to read the
  # Russian texts as UTF-8.
  { printf '\xEF\xBB\xBF'; sed 's/$/\r/' packaging/windows/README.txt; } >"$stage/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  pack_zip "kelvomat-$version-win$bits.zip" "kelvomat-$version-win$bits"
  rm -rf "$stage"
}

echo "== Windows 32-bit"
windows_package 32 PE32 i686-w64-mingw32
echo "== Windows 64-bit"
windows_package 64 PE32+ x86_64-w64-mingw32

echo "== Debian package"
cmake -S . -B build/release-deb -G Ninja "${release_flags[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVOMAT_TESTS=OFF -DKELVOMAT_BENCH=OFF >/dev/null
cmake --build build/release-deb
# CPack gives the members of the .deb's ar archive the modes its files were made with.
(cd build/release-deb && umask 022 && cpack -G DEB >/dev/null)
cp build/release-deb/kelvomat_"$version"_*.deb "$out/"

(cd "$out" && sha256sum ./*.zip ./*.deb | sed 's| \./| |' >SHA256SUMS && cat SHA256SUMS)
ls -l "$out"
