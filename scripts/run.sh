#!/usr/bin/env bash
# Installs what is missing, builds, and starts the system on its embedded SQLite database: the web
# host with the web service (the client's HTTP mode), the application server and the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
display=yes
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=no
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

# The web service lives in ../WebServer beside the programs, where the server also writes the
# service's copy of its settings; both use the same embedded database. Port 80 needs root;
# others get 8080 (the client then names the host as 127.0.0.1:8080).
mkdir -p "$build/WebServer"
cp --remove-destination "$build/bin/libTintoraWeb.so" "$build/WebServer/"
[ -f "$build/WebServer/TintoraSvr.ini" ] \
    || printf '[Information]\nDataConnectStr=Provider=SQLite;Data Source=%s/Orvane.db\n' "$build/bin" \
        > "$build/WebServer/TintoraSvr.ini"
chmod 600 "$build/WebServer/TintoraSvr.ini"
port=80
[ "$(id -u)" -eq 0 ] || port=8080
[ -f "$build/bin/webhost.ini" ] \
    || printf '[WebHost]\nPort=%s\nFolder=../WebServer\n' "$port" > "$build/bin/webhost.ini"
"$build/bin/webhost" &
webhost_pid=$!
trap 'kill "$webhost_pid" 2>/dev/null' EXIT

# With a display the client starts too and the system stops when it closes; without one the
# servers run until they are stopped (Ctrl+C).
if [ "$display" = yes ]; then
    "$build/bin/corvesta" "$@" &
    corvesta_pid=$!
    trap 'kill "$webhost_pid" "$corvesta_pid" 2>/dev/null' EXIT
    "$build/bin/palvora"
else
    "$build/bin/corvesta" "$@"
fi
