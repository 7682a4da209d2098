#!/usr/bin/env bash
# Pictures every screen and dialog of the client into docs/screenshots/: builds the server and
# the screen tour, and runs the tour against a server with some data, under Xvfb when it is
# installed (the offscreen platform otherwise). docs/screens.md shows the pictures by menu.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TINTORA_BUILD_DIR:-$root/build}
out=$root/docs/screenshots
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target corvesta palvora_files screens_tour
mkdir -p "$out"
export TINTORA_SCREENSHOTS=$out TINTORA_SOURCE_DIR=$root TINTORA_BIN_DIR=$build/bin
cd "$build"
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ./bin/screens_tour "$@"
else
    QT_QPA_PLATFORM=offscreen ./bin/screens_tour "$@"
fi
echo "pictures in $out"
