#!/usr/bin/env bash
# bench.sh [bench_name...]: builds the benchmarks and runs every build/bin/bench_* program (or the
# named ones) against SQLite and a throwaway PostgreSQL cluster (scripts/with-postgres.sh), then
# prints one markdown table of every program's result rows. A run of every program also writes that
# table into docs/benchmarks.md, in place of the one under its heading "## Last run".
#
# A bench program prints its results as markdown table lines
#   | benchmark | measured | baseline | ratio | goal |
# (each against a bare baseline taken in the same run); anything else it prints goes to the log.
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
for program in "${programs[@]}"; do
    echo "running $(basename "$program") ..." >&2
    # Each program gets its own throwaway cluster, so no run sees another's data.
    if ! bash "$root/scripts/with-postgres.sh" "$program" >"$log.out" 2>>"$log"; then
        echo "$(basename "$program") failed; see $log" >&2
    fi
    cat "$log.out" >>"$log"
    grep -E '^\|' "$log.out" | grep -vE '^\| *benchmark *\||^\|[-| ]*$' >>"$rows" || true
    rm -f "$log.out"
done

{
    echo "| benchmark | measured | baseline | ratio | goal |"
    echo "|---|---|---|---|---|"
    cat "$rows"
} >"$table"
cat "$table"
echo "full output: $log" >&2

# Only a run of every program stands for the whole table.
[ $# -eq 0 ] || exit 0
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
