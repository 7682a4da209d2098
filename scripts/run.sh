#!/usr/bin/env bash
# Installs what is missing, builds, and starts the system on its embedded SQLite database: the web
# host with the web service (the client's HTTP mode), the application server and the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
display=yes
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=no
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
# TINTORA_NO_BUILD=1 starts a tree that is built already, without installing or building. Only
# the programs started here are built (the client only with a display), not tests or benchmarks.
if [ -z "${TINTORA_NO_BUILD:-}" ]; then
    bash "$root/scripts/setup.sh"
    programs=(webhost tintora_web corvesta)
    [ "$display" = no ] || programs+=(palvora)
    bash "$root/scripts/build.sh" "${programs[@]}"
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
# Every program runs in the background and the script waits for them: SIGINT, SIGTERM or Ctrl+C
# reach the script even while it waits (background programs of a script ignore SIGINT), and it
# stops everything it started. With a display the system stops when the client closes; without
# one, when either server ends.
pids=()
stop() {
    trap - INT TERM EXIT
    [ "${#pids[@]}" -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    wait || true
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT
"$build/bin/webhost" &
pids+=($!)
"$build/bin/corvesta" "$@" &
pids+=($!)
if [ "$display" = yes ]; then
    "$build/bin/palvora" &
    pids+=($!)
    wait "${pids[2]}" || true
else
    wait -n "${pids[@]}" || true
fi
