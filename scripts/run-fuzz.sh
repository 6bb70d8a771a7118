#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (preset fuzz: clang with libFuzzer and the address and
# undefined-behaviour sanitizers) and runs each on its seed corpus in fuzz/corpus/ and then
# for SECONDS of fuzzing, several at a time. New inputs collect in build/fuzz/found/TARGET,
# crashes in build/fuzz/artifacts/; a crash's input belongs in fuzz/corpus/TARGET/ once fixed.
#   scripts/run-fuzz.sh [TARGET|all [SECONDS]]     (default: all targets, 5 seconds each)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-5}
jobs=${FUZZ_JOBS:-$(nproc)}

targets=()
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    if [ "$which" = all ] || [ "$which" = "$target" ]; then targets+=("$target"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz target $which (see fuzz/corpus/)" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

# Set here, not inherited: leaks count, and no suppression applies (the targets load no fonts).
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
export ASAN_OPTIONS=detect_leaks=1:external_symbolizer_path=$symbolizer
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:external_symbolizer_path=$symbolizer
export LSAN_OPTIONS=
out=build/fuzz
mkdir -p "$out/artifacts" "$out/logs"

# A target reads the dictionary named after it, else the JSON one when its input is JSON.
json_targets=" server_text_frame server_binary_frame people_list presence mailbox_rows relay_frames "
dictionary() {
    if [ -e "fuzz/dict/$1.dict" ]; then
        echo "fuzz/dict/$1.dict"
    elif [[ $json_targets == *" $1 "* ]]; then
        echo "fuzz/dict/json.dict"
    fi
}

run() {
    local target=$1 dict options=()
    dict=$(dictionary "$target")
    if [ -n "$dict" ]; then options+=("-dict=$dict"); fi
    mkdir -p "$out/found/$target"
    # The first directory takes new inputs, so the committed corpus is only read.
    if "$out/fuzz/fuzz_$target" "$out/found/$target" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
        -artifact_prefix="$out/artifacts/$target-" >"$out/logs/$target.log" 2>&1; then
        echo "fuzz $target: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' \
            "$out/logs/$target.log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzz $target: FAILED, see $out/logs/$target.log"
        tail -n 40 "$out/logs/$target.log"
        return 1
    fi
}

failed=0
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run "$target" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
