#!/usr/bin/env bash
# Try the program without hardware: N simulated modules (default 20) on a throwaway network, and one
# simulated module on a pseudo-terminal for the serial mode. The window runs inside the throwaway network
# on your display; closing it removes everything again. Nothing is sent on the host's own networks.
#
#   sudo -E scripts/demo.sh [N]      (root: network namespaces; -E keeps DISPLAY/XAUTHORITY or WAYLAND_DISPLAY)
#
# In the window, "刷新设备列表" finds the N modules; for the serial mode, choose "通过串口操作" and type the
# port printed below into the serial port field.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-20}
if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 60000 ]; then
  echo "usage: $0 [N]   (N simulated modules, 1 to 60000; default 20)" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root to build its throwaway network namespaces (try: sudo -E $0 $count)" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "$0: no display (DISPLAY or WAYLAND_DISPLAY); with sudo, keep your environment with sudo -E" >&2
  exit 2
fi

scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYK_BUILD_TESTS=OFF -DZYK_BUILD_BENCH=OFF >/dev/null
cmake --build build-release --target zykcfg zykcfg-modsim zyk_data_db
bin=$PWD/build-release/bin

tag=zkdemo$$
pc=${tag}pc
lan=${tag}lan
work=$(mktemp -d "/tmp/${tag}.XXXXXX")
pids=()

cleanup() {
  set +e
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for ns in "$pc" "$lan"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Module i (0-based) sits on the i-th host address from 10.1.0.10, skipping .0 and .255 as the simulator does.
module_ip() {
  local idx=$(($1 + 9))
  echo "10.1.$((idx / 254)).$((idx % 254 + 1))"
}

ip netns add "$pc"
ip netns add "$lan"
ip -n "$pc" link set lo up
ip -n "$lan" link set lo up
ip link add "${tag}a" netns "$pc" type veth peer name "${tag}b" netns "$lan"
ip -n "$pc" addr add 10.1.0.1/16 dev "${tag}a"
ip -n "$lan" addr add 10.1.0.2/16 dev "${tag}b"
{
  for ((i = 0; i < count; ++i)); do echo "addr add $(module_ip "$i")/16 dev ${tag}b"; done
} | ip -n "$lan" -batch -
ip -n "$pc" link set "${tag}a" up
ip -n "$lan" link set "${tag}b" up

ip netns exec "$lan" "$bin/zykcfg-modsim" --db "$bin/data.db" --name "DEMO-%n" \
  --modules "$(module_ip 0)+$count" >"$work/modsim-network.log" 2>&1 &
pids+=($!)

socat "pty,raw,echo=0,link=$work/serial" "pty,raw,echo=0,link=$work/serial-module" 2>"$work/socat.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/serial-module" ] && break; sleep 0.1; done
"$bin/zykcfg-modsim" --db "$bin/data.db" --no-network --name "DEMO-SERIAL" --module 10.9.0.1 \
  --serial "$work/serial-module" >"$work/modsim-serial.log" 2>&1 &
pids+=($!)

echo "Throwaway network: the PC at 10.1.0.1, $count simulated modules from $(module_ip 0)."
echo "Serial module on the pseudo-terminal: $work/serial"
echo "Close the window to remove everything."
# The window's SoftCfg.ini lands in the demo's own folder, which goes with it.
(cd "$work" && ip netns exec "$pc" "$bin/zykcfg")
