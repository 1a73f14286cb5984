#!/usr/bin/env bash
# Runs NelDriverDemo interactively against a simulated upconverter.
#
#   bash scripts/demo.sh            # the demo on the simulated upconverter's resource
#   bash scripts/demo.sh ARGS...    # the demo with these arguments instead (e.g. "tcpip")
#   bash scripts/demo.sh pcie [ARGS...]
#                                   # the demo on a simulated PCIe bus with two upconverters:
#                                   # "pcie" discovery, or the demo with ARGS (e.g. a PCIe resource)
#
# As root with network namespaces, the simulated instruments sit across a veth pair
# (addresses 192.0.2.x, scripts/testhosts.sh), so the raw-Ethernet register channel,
# fast mode and "tcpip" discovery really work. Otherwise the simulator listens on a
# loopback address and fast mode stays off. Builds what is missing into build/ first;
# everything started is stopped and removed when the demo ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" demo
cd "$RELAY_ROOT"

BUILD=${DEMO_BUILD:-build}  # the build tree to use (and to build into when something is missing)
DEMO=$BUILD/bin/NelDriverDemo

# The PCIe variant: the simulated PCIe driver is preloaded into the demo and takes over the device
# nodes; the demo loads the real PCIe library as it would on a machine with the kernel driver.
if [ "${1:-}" = "pcie" ]; then
  shift
  SIMPCIE=$BUILD/lib/libsimpciedriver.so
  missing=0
  for file in "$DEMO" "$SIMPCIE" "$BUILD/lib/libpcierelay.so" "$BUILD/lib/libserialrelay.so"; do
    [ -e "$file" ] || missing=1
  done
  if [ "$missing" = 1 ]; then
    echo "Building the demo, the PCIe library and the simulated PCIe driver into $BUILD/ ..."
    cmake -S . -B "$BUILD" -G Ninja >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" --target NelDriverDemo pcierelay simpciedriver serialrelay
  fi
  CONFIG="pax0 type=NEL serial=100123 firmware=3.20.348;pax1 type=NEL serial=100124 firmware=3.20.348"
  echo "Simulated PCIe driver preloaded: upconverters (NEL) 100123 on /dev/pax0 and 100124 on /dev/pax1, fast mode through the shared-memory FIFO."
  echo
  if [ $# -eq 0 ]; then
    set -- pcie
  fi
  status=0
  LD_PRELOAD="$RELAY_ROOT/$SIMPCIE" SIMPCIE_CONFIG="$CONFIG" "$DEMO" "$@" || status=$?
  exit "$status"
fi
SIM=$BUILD/bin/sim_lan_instrument
NEEDED=("$DEMO" "$SIM" "$BUILD/lib/libsocketrelay.so" "$BUILD/lib/libserialrelay.so")

missing=0
for file in "${NEEDED[@]}"; do
  [ -e "$file" ] || missing=1
done
if [ "$missing" = 1 ]; then
  echo "Building the demo, the LAN library and the simulator into $BUILD/ ..."
  # A tree made here needs no GoogleTest; one that test.sh made keeps its tests.
  testing=()
  [ -f "$BUILD/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
  cmake -S . -B "$BUILD" -G Ninja "${testing[@]}" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target NelDriverDemo sim_lan_instrument socketrelay serialrelay
fi

# Across a veth pair when this machine allows it.
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null && ip netns list >/dev/null 2>&1; then
  HOSTS_STATE=$(mktemp -d)
  HOSTS_TABLE=$HOSTS_STATE.hosts
  stop_hosts() {
    bash scripts/testhosts.sh down "$HOSTS_STATE" >/dev/null 2>&1 || true
    rm -rf "$HOSTS_STATE" "$HOSTS_TABLE"
  }
  trap stop_hosts EXIT
  trap 'exit 130' INT TERM
  cat >"$HOSTS_TABLE" <<'TABLE'
upconverter  192.0.2.2  sim  --type NEL --serial 100123 --firmware 3.20.348
second       192.0.2.3  sim  --type NEL --serial 100124 --firmware 3.20.330
TABLE
  if bash scripts/testhosts.sh up "$HOSTS_STATE" "$HOSTS_TABLE" "sim=$RELAY_ROOT/$SIM" >/dev/null; then
    echo "Simulated upconverters (NEL) at 192.0.2.2 and 192.0.2.3, across a veth pair in their own"
    echo "network namespaces: the register channel is up, fast mode works, \"tcpip\" lists both."
    echo
    status=0
    if [ $# -gt 0 ]; then
      bash scripts/testhosts.sh run "$HOSTS_STATE" -- "$RELAY_ROOT/$DEMO" "$@" || status=$?
    else
      bash scripts/testhosts.sh run "$HOSTS_STATE" -- "$RELAY_ROOT/$DEMO" "TCPIP::192.0.2.2::5025::SOCKET" || status=$?
    fi
    exit "$status"
  fi
  echo "Network namespaces could not be set up; falling back to loopback."
  stop_hosts
  trap - EXIT
fi

SIM_PID=
SIM_OUT=$(mktemp)
cleanup() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$SIM_OUT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The first loopback address from 127.0.0.2 on whose port 5025 the simulator can listen.
ADDRESS=
for n in $(seq 2 254); do
  candidate=127.0.0.$n
  : >"$SIM_OUT"
  "$SIM" --type NEL --address "$candidate" --port 5025 >"$SIM_OUT" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 1 100); do
    grep -q '^listening' "$SIM_OUT" && break
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q '^listening' "$SIM_OUT"; then
    ADDRESS=$candidate
    break
  fi
  kill -TERM "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=
done
if [ -z "$ADDRESS" ]; then
  echo "The simulator could not listen on any loopback address:" >&2
  cat "$SIM_OUT" >&2
  exit 1
fi

RESOURCE="TCPIP::$ADDRESS::5025::SOCKET"
echo "Simulated upconverter (NEL) listening on $ADDRESS:5025."
echo "Fast mode stays off on loopback: the register channel needs an Ethernet adapter (and root),"
echo "so every setting travels as SCPI text (\"fm?\" reads OFF)."
echo

status=0
if [ $# -gt 0 ]; then
  "$DEMO" "$@" || status=$?
else
  "$DEMO" "$RESOURCE" || status=$?
fi
exit "$status"
