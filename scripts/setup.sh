#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev
    qt6-serialport-dev qt6-translations-l10n
    zlib1g-dev libxlsxwriter-dev libcpp-httplib-dev libzint-dev libsodium-dev libpq-dev
    postgresql-15 postgresql-client-15
    fonts-noto-cjk poppler-utils xvfb xauth python3-zeep socat zbar-tools python3-openpyxl iproute2
    # The balancer test runs corvesta and webhost behind docs/haproxy.cfg.
    haproxy
    clang-14 libclang-rt-14-dev clang-format
    # The RTF export's test opens the export in a word processor, as a user does.
    libreoffice-writer-nogui
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
