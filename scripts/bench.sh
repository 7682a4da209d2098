#!/usr/bin/env bash
# bench.sh [bench_name...]: builds the benchmarks and runs every build/bin/bench_* program (or the
# named ones) against SQLite and a throwaway PostgreSQL cluster (scripts/with-postgres.sh), then
# prints one markdown table of every program's result rows. A run of every program also writes that
# table into docs/benchmarks.md, in place of the one under its heading "## Last run".
#
# A bench program prints its results as markdown table lines (bench/benchtable.h)
#   | benchmark | measured | baseline | ratio | goal | result |
# (each against a bare baseline taken in the same run; result FAIL for a row that misses its goal
# or whose measurement failed); anything else it prints goes to the log. The rows that failed and
# the programs that exited with an error are listed at the end, after the table is written, and
# make the script's status 1. PostgreSQL runs with fsync on, its default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${TINTORA_BUILD_JOBS:-4}" >/dev/null

if [ $# -gt 0 ]; then
    programs=()
    for name in "$@"; do programs+=("$build/bin/$name"); done
else
    mapfile -t programs < <(find "$build/bin" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
fi

log=$(mktemp /tmp/tintora-bench.XXXXXX)
rows=$(mktemp /tmp/tintora-bench-rows.XXXXXX)
table=$(mktemp /tmp/tintora-bench-table.XXXXXX)
trap 'rm -f "$rows" "$table"' EXIT
export TINTORA_PG_FSYNC=on
failed_programs=()
for program in "${programs[@]}"; do
    echo "running $(basename "$program") ..." >&2
    # Each program gets its own throwaway cluster, so no run sees another's data.
    if ! bash "$root/scripts/with-postgres.sh" "$program" >"$log.out" 2>>"$log"; then
        echo "$(basename "$program") failed; see $log" >&2
        failed_programs+=("$(basename "$program")")
    fi
    cat "$log.out" >>"$log"
    grep -E '^\|' "$log.out" | grep -vE '^\| *benchmark *\||^\|[-| ]*$' >>"$rows" || true
    rm -f "$log.out"
done

{
    echo "| benchmark | measured | baseline | ratio | goal | result |"
    echo "|---|---|---|---|---|---|"
    cat "$rows"
} >"$table"
cat "$table"
echo "full output: $log" >&2

# The failures, after the table (which a full run still writes into the docs).
report_failures() {
    local failed_rows
    failed_rows=$(grep -E '\| *FAIL *\|? *$' "$rows" || true)
    [ -z "$failed_rows" ] && [ ${#failed_programs[@]} -eq 0 ] && return 0
    echo >&2
    echo "FAILED:" >&2
    [ -n "$failed_rows" ] && echo "$failed_rows" >&2
    for program in "${failed_programs[@]}"; do echo "program exited with an error: $program" >&2; done
    return 1
}

# Only a run of every program stands for the whole table.
if [ $# -gt 0 ]; then
    report_failures
    exit $?
fi
doc=$root/docs/benchmarks.md
machine="$(date +%Y-%m-%d), $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB"
awk -v table="$table" -v machine="$machine" '
    /^## Last run/ { print; print ""; print "Run of " machine ":"; print "";
                     while ((getline line < table) > 0) print line; print ""; skip = 1; next }
    skip && /^## / { skip = 0 }
    !skip { print }
' "$doc" >"$doc.new"
mv "$doc.new" "$doc"
echo "table written to $doc" >&2
report_failures
