#!/usr/bin/env bash
# Installs every Debian package that building, running and testing ZykCfg needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev-tools libqt6sql6-sqlite
  libgl-dev libxkbcommon-dev
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  socat curl tftp-hpa tftpd-hpa iproute2 nftables procps
  fonts-noto-cjk adwaita-icon-theme xvfb xauth
  dpkg-dev help2man libcap2-bin appstream desktop-file-utils util-linux mount
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
