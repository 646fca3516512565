#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for a bounded time, starting
# from its committed seeds in corpus/<target>/. New inputs go to a fresh directory in the
# build directory, never into the seeds. Any crash, leak, sanitizer report or hang of
# an input fails the run, after all targets have run; the inputs that failed are listed.
#   fuzz/run.sh [seconds per target, default 30]
# FUZZ_BUILD_DIR chooses the build directory (default: a fresh temporary one).
set -eu

seconds=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$(mktemp -d)}
targets="answer_request integer_text port_names measurement_cycle"
# One input of the cycle may wait out the conversion limit of 2 s; far beyond that it hangs.
input_timeout=25
# Value profiles let the fuzzer work its way through comparisons of counts and bytes.
options="-timeout=$input_timeout -use_value_profile=1 -print_final_stats=1"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel

failed=""
for target in $targets; do
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    rm -rf "$work" "$artifacts"
    mkdir -p "$work" "$artifacts"
    dict=""
    if [ -f "$here/$target.dict" ]; then
        dict="-dict=$here/$target.dict"
    fi
    echo "== fuzz_$target for ${seconds}s"
    status=0
    "$build/fuzz_$target" -max_total_time="$seconds" $options $dict -artifact_prefix="$artifacts/" \
        "$work" "$here/corpus/$target" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "!! fuzz_$target failed with exit status $status; inputs written:" >&2
        ls -1 "$artifacts"/* >&2 || true
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "!! fuzzing failed for:$failed" >&2
    exit 1
fi
