#!/usr/bin/env bash
# query-plans.sh [sqlite|postgres]: builds the query-plan printer and prints the plan of every list
# and query of the server on a 100,000-row fixture, on SQLite and a throwaway PostgreSQL cluster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${TINTORA_BUILD_JOBS:-4}" --target query_plans >/dev/null
exec bash "$root/scripts/with-postgres.sh" "$build/bin/query_plans" "$@"
