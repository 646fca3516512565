#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds per target, default 30]
# FUZZ_BUILD_DIR chooses the build directory (default: a fresh temporary one).
set -eu

seconds=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$(mktemp -d)}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel

for target in answer_request str_to_int; do
    corpus="$build/corpus_$target"
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds}s"
    "$build/fuzz_$target" -max_total_time="$seconds" -dict="$here/$target.dict" \
        -artifact_prefix="$build/" -print_final_stats=1 "$corpus"
done
