#!/usr/bin/env bash
# Installs what is missing, builds, and starts the system on its embedded SQLite database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec "$build/bin/corvesta" "$@"
