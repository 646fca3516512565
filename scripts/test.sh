#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks the code's format, builds Kelvomat with warnings as errors
# and runs the whole test suite: once as built, then the fuzzers, then once more under
# AddressSanitizer and UBSan; then the Windows cross-build and its tests under Wine; then
# the release, built twice, which must come out the same bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-tests

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== format"
find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "== build and test"
scripts/build.sh build/test -DKELVOMAT_WERROR=ON
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== fuzz"
fuzz/run.sh

echo "== build and test with address and undefined-behaviour sanitizers"
scripts/build.sh build/asan -DKELVOMAT_WERROR=ON -DKELVOMAT_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DKELVOMAT_SANITIZE=address,undefined
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== Windows: cross-built, tested under Wine"
scripts/test-windows.sh

echo "== release: built twice from this commit at two paths, compared"
scripts/check-reproducible-release.sh
