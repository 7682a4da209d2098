#!/usr/bin/env bash
# sanitize.sh [CTEST-ARGS...]: builds the programs and the tests of the client, its windows, the
# reports and the designer with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs those tests headless (on SQLite, and on a throwaway PostgreSQL as scripts/test.sh
# does). Any read of freed memory, overflow, leak or undefined behaviour fails its test.
# Extra arguments go to ctest (for example: -R report_print).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_ASAN_BUILD_DIR:-$root/build-asan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
bash "$root/scripts/setup.sh"

# The tests of the client, of its windows, of the reports and of the designer.
tests='^(tst_client|client|report_|designer|screens_|prints_)'
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
# Only what those tests run: their programs and the servers and tools they start.
targets=$(cd "$build" && ctest -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: *//p')
cmake --build "$build" --parallel "$(nproc)" --target $targets corvesta webhost palvora layoro \
    fr3topdf palvora_files

supp="$root/tests/sanitize"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
cd "$build"
bash "$root/scripts/with-postgres.sh" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 1800 -R "$tests" "$@"
