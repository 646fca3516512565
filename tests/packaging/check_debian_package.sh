#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_debian_package.sh BUILD_DIR WORK_DIR
# Makes the Debian package of BUILD_DIR with cpack in WORK_DIR and checks it as Debian
# and the desktops do: lintian finds neither an error nor a warning, and the files it
# installs hold AppStream metadata that is valid together with its desktop entry.
set -euo pipefail
build_dir=$1
work_dir=$2

rm -rf "$work_dir"
mkdir -p "$work_dir"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work_dir"
packages=("$work_dir"/*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "expected one package, found: ${packages[*]}"; exit 1; }

echo "== lintian ${packages[0]}"
lintian --fail-on error,warning --display-info "${packages[0]}"

echo "== the files the package installs"
dpkg-deb -x "${packages[0]}" "$work_dir/root"
appstreamcli validate-tree --no-net --strict --explain "$work_dir/root"
for entry in "$work_dir"/root/usr/share/applications/*.desktop; do
  report=$(desktop-file-validate "$entry")
  [ -z "$report" ] || { echo "$report"; exit 1; }
done
echo "package checked"
