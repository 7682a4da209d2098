#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the fuzz targets of tests/fuzz with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 600) from its seed corpus. New inputs go to a scratch corpus, never into the tree; a
# crash leaves its input in build-fuzz/crashes/ and fails the run. Add such an input to
# tests/fuzz/corpus/<target>/ with the fix, as its regression seed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-600}
shift || true
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$root"/tests/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi
export QT_QPA_PLATFORM=offscreen
scratch=$(mktemp -d /tmp/tintora-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/crashes"
passed=0
failed=0
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    log="$build/crashes/$target.log"
    # Seeds first (they must all pass), then SECONDS of mutation. Leak checks after every input
    # would slow the runs thirtyfold (Qt keeps caches); memory growth still trips the RSS limit.
    if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -detect_leaks=0 \
        -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
        "$scratch/$target" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$target: ${runs:-?} runs in ${seconds}s, no crash"
        passed=$((passed + 1))
    else
        echo "fuzz_$target: FAILED; input and log in $build/crashes/"
        grep -E "^==[0-9]+==ERROR|runtime error|^SUMMARY|deadly signal|out-of-memory|timeout" "$log" \
            | head -n 5 || true
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
