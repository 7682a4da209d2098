#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test against SQLite and a throwaway PostgreSQL.
# Extra arguments go to ctest (for example: -L unit, -R Envelope).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$build"
bash "$root/scripts/with-postgres.sh" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 "$@"
