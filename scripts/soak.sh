#!/usr/bin/env bash
# soak.sh [--clients N] [--seconds S] [--kills K] [--flood F]: builds the soak program and runs it
# on SQLite and on a throwaway PostgreSQL: N clients (default 8) write and read through corvesta
# for S seconds (default 600) per database, beside F connections (default 200) that call Connect
# and never log in, while the server is killed with SIGKILL K times (default 20) and restarted;
# after every kill it checks stock against postings, paid amounts against their shares, whole
# documents, distinct numbers and acknowledged writes, and prints its figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
args=(--clients 8 --seconds 600 --kills 20 --flood 200 "$@")
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen TINTORA_BIN_DIR="$build/bin"
bash "$root/scripts/with-postgres.sh" "$build/bin/soak" "${args[@]}"
