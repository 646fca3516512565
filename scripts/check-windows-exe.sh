#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a Windows build of Kelvomat is what a user can run as it is: a GUI program of
# the expected kind (PE32 for 32-bit Windows, PE32+ for 64-bit) that imports nothing but
# the DLLs every Windows has, so that it needs no installer and nothing beside it; and
# that it carries what Windows shows of a program: its icon at 16, 32, 48 and 256 pixels,
# its version information (Properties, Details) for VERSION, and one manifest, ours: run
# with the user's rights, the Windows versions it supports, classic controls and no DPI
# awareness.
#   scripts/check-windows-exe.sh EXE PE32|PE32+ VERSION
set -euo pipefail

exe=$1
kind=$2
version=$3
system_dlls="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll ws2_32.dll"
failed=0
fail() {
  echo "$exe: $*" >&2
  failed=1
}

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
magic=$(sed -n 's/^Magic.*(\(.*\))$/\1/p' <<<"$headers")
[ "$magic" = "$kind" ] || fail "not $kind but ${magic:-unreadable}"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
  fail "not a GUI program: $(grep '^Subsystem' <<<"$headers")"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  [[ " $system_dlls " == *" $dll "* ]] || fail "imports $dll, which Windows does not have"
done
[ -n "$imports" ] || fail "imports nothing: not read"

# Resources by type: 14 group icon, 16 version, 24 manifest.
resources=$(wrestool --list "$exe" 2>/dev/null || true)
count_of_type() { grep -c -- "^--type=$1 " <<<"$resources" || true; }
[ "$(count_of_type 14)" -eq 1 ] || fail "has $(count_of_type 14) icons, not one"
[ "$(count_of_type 16)" -eq 1 ] || fail "has $(count_of_type 16) version resources, not one"
[ "$(count_of_type 24)" -eq 1 ] || fail "has $(count_of_type 24) manifests, not one"

extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT

# The icon as Explorer finds it: the first group, at every size.
sizes=none
if [ "$(count_of_type 14)" -ge 1 ]; then
  wrestool --extract --type=14 "$exe" >"$extracted/icon.ico"
  sizes=$(icotool --list "$extracted/icon.ico" |
    sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | paste -sd' ')
  [ "$sizes" = "16x16 32x32 48x48 256x256" ] || fail "icon sizes are ${sizes:-none}, not 16, 32, 48 and 256"
fi

# The version's fixed part (Explorer's File version) follows its signature 0xFEEF04BD:
# the file version's high then low double word, each as its low word after its high one.
version_resource=$extracted/version
wrestool --extract --raw --type=16 "$exe" >"$version_resource" 2>/dev/null || true
IFS=. read -r major minor patch tweak _ <<<"$version.0.0.0"
expected_fixed="$major.$minor.$patch.$tweak"
signature=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$version_resource" | head -n 1 | cut -d: -f1 || true)
if [ -n "$signature" ]; then
  read -r ms_low ms_high ls_low ls_high < <(od -An -tu2 -j $((signature + 8)) -N 8 "$version_resource")
  fixed="$ms_high.$ms_low.$ls_high.$ls_low"
  [ "$fixed" = "$expected_fixed" ] || fail "file version $fixed, not $expected_fixed"
else
  fail "no fixed version information"
fi
# The texts: UTF-16 strings, each key after its type word 1 and its value after the key.
version_text() {
  iconv -f UTF-16LE -t UTF-8 -c "$version_resource" | tr '\0' '\n' |
    awk -v key="$1" 'found && NF { print; exit } $0 ~ ("\001" key "$") { found = 1 }'
}
license_holder=$(sed -n 's/^Copyright (c) //p' "$(dirname "$0")/../LICENSE")
while IFS='|' read -r key expected; do
  actual=$(version_text "$key")
  [ "$actual" = "$expected" ] || fail "version text $key is \"$actual\", not \"$expected\""
done <<EOF
FileVersion|$version
ProductVersion|$version
ProductName|Kelvomat
OriginalFilename|kelvomat.exe
LegalCopyright|Copyright (c) $license_holder. MIT licence.
EOF
for key in FileDescription CompanyName; do
  [ -n "$(version_text "$key")" ] || fail "version text $key is missing"
done

# The manifest: ours alone, not a toolchain's default one.
manifest=$(wrestool --extract --raw --type=24 "$exe" 2>/dev/null | tr -d '\r' || true)
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "manifest does not ask for asInvoker"
supported=$(grep -c '<supportedOS Id=' <<<"$manifest" || true)
[ "$supported" -eq 5 ] || fail "manifest names $supported Windows versions, not Vista to 10/11"
! grep -q 'Microsoft.Windows.Common-Controls' <<<"$manifest" || fail "manifest asks for the common controls' version 6"
! grep -qiE '<([a-z0-9]+:)?dpiAware' <<<"$manifest" || fail "manifest declares DPI awareness"

[ $failed -eq 0 ] &&
  echo "$exe: $kind, Windows GUI, imports only: $(echo $imports); icon $sizes; version $fixed; manifest asInvoker"
exit $failed
