#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the release can be rebuilt bit for bit: builds it twice from the commit
# checked out (HEAD), with scripts/release.sh in two fresh clones at two paths of
# different lengths, under different time zones and umasks, and compares the two
# SHA256SUMS. Prints both; on a difference, names the files that differ, keeps both
# trees for a look and fails.
# Uncommitted changes are not part of the check: commit them first.
#   scripts/check-reproducible-release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-windows

commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvomat-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
keep_work() {
  trap - EXIT
  echo "both trees are kept in $work" >&2
}

# A compiler cache would hand the second build the first one's objects and hide what
# differs, so both builds compile everything.
build_release_in() {
  local tree=$1 time_zone=$2 mask=$3
  mkdir -p "$(dirname "$tree")"
  git clone --quiet --no-checkout . "$tree"
  git -C "$tree" checkout --quiet --detach "$commit"
  echo "== release of ${commit:0:12} in $tree (TZ=$time_zone, umask $mask)"
  if ! (cd "$tree" && umask "$mask" &&
        env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER TZ="$time_zone" \
          scripts/release.sh) >"$tree.log" 2>&1; then
    tail -n 40 "$tree.log" >&2
    echo "scripts/release.sh failed in $tree" >&2
    keep_work
    exit 1
  fi
  cat "$tree/build/release/SHA256SUMS"
}

first=$work/a
second=$work/second-clone/at-a-longer-path
build_release_in "$first" UTC 022
build_release_in "$second" Asia/Kolkata 002

if cmp -s "$first/build/release/SHA256SUMS" "$second/build/release/SHA256SUMS"; then
  echo "reproducible: both builds gave the same SHA256SUMS"
  exit 0
fi
echo "not reproducible: the builds differ" >&2
for file in $(cd "$first/build/release" && ls); do
  cmp -s "$first/build/release/$file" "$second/build/release/$file" || echo "  differs: $file" >&2
done
keep_work
exit 1
