#!/usr/bin/env bash
# sanitize.sh [CTEST-ARGS...]: builds the programs and the tests of the client, its windows, the
# reports and the designer with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs those tests headless (on SQLite, and on a throwaway PostgreSQL as scripts/test.sh
# does). Any read of freed memory, overflow, leak or undefined behaviour fails its test.
# Extra arguments go to ctest (for example: -R report_print). TINTORA_BUILD_JOBS and
# TINTORA_TEST_JOBS bound the parallel compile jobs and tests (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_ASAN_BUILD_DIR:-$root/build-asan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
jobs=${TINTORA_BUILD_JOBS:-$(nproc)}
test_jobs=${TINTORA_TEST_JOBS:-$jobs}
bash "$root/scripts/setup.sh"

# The tests of the client, of its windows (and of the server's window), of the reports and of
# the designer.
tests='^(tst_client|tst_datasetmodel$|client|report_|designer|screens_|prints_|host_window$)'
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
# Only what those tests run: their programs and the servers and tools they start.
targets=$(cd "$build" && ctest -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: *//p')
cmake --build "$build" --parallel "$jobs" --target $targets corvesta webhost tintora_web palvora \
    layoro fr3topdf palvora_files

supp="$root/tests/sanitize"
# The reports go to files, one per process: a fault of a program that a test started (the
# server, the web host, the client) counts as well as one of the test itself.
logs="$build/sanitizer-reports"
rm -rf "$logs"
mkdir -p "$logs"
asan="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export ASAN_OPTIONS="$asan:log_path=$logs/asan"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
ubsan="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export UBSAN_OPTIONS="$ubsan:log_path=$logs/ubsan"
cd "$build"
status=0
bash "$root/scripts/with-postgres.sh" \
    ctest --output-on-failure --parallel "$test_jobs" --timeout 1800 -R "$tests" "$@" || status=$?
for report in "$logs"/*; do
    [ -e "$report" ] || continue
    echo "== $report" >&2
    cat "$report" >&2
    status=1
done
exit "$status"
