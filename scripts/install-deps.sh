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

# The Ansible collection's test runs its own sshd per simulated site; the host itself must never be left serving
# SSH. While openssh-server installs, a policy-rc.d forbids starting services (unless one is already in place,
# as in containers), and whatever started anyway is stopped and disabled afterwards.
SSH_PACKAGES=(ansible-core openssh-server)
missing=()
for p in "${SSH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  policy=/usr/sbin/policy-rc.d
  placed=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# placed by ZykCfg install-deps.sh while installing openssh-server\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    placed=1
  fi
  status=0
  $SUDO apt-get update && $SUDO apt-get install -y --no-install-recommends "${missing[@]}" || status=$?
  if [ "$placed" -eq 1 ]; then $SUDO rm -f "$policy"; fi
  # Only an sshd this step brought is stopped: one the machine already served SSH with stays as it was.
  if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
      $SUDO systemctl disable --now ssh.service ssh.socket >/dev/null 2>&1 || true
    fi
    if [ -x /etc/init.d/ssh ]; then
      $SUDO /etc/init.d/ssh stop >/dev/null 2>&1 || true
      $SUDO update-rc.d ssh disable >/dev/null 2>&1 || true
    fi
  fi
  [ "$status" -eq 0 ] || exit "$status"
fi
