#!/usr/bin/env bash
# Runs NelDriverDemo interactively against a simulated upconverter on a loopback address.
#
#   bash scripts/demo.sh            # the demo on TCPIP::<sim address>::5025::SOCKET
#   bash scripts/demo.sh ARGS...    # the demo with these arguments instead (the simulator still runs)
#
# Builds what is missing into build/ first. Stops the simulator when the demo ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$RELAY_ROOT"

BUILD=build
DEMO=$BUILD/bin/NelDriverDemo
SIM=$BUILD/bin/sim_lan_instrument
NEEDED=("$DEMO" "$SIM" "$BUILD/lib/libsocketrelay.so" "$BUILD/lib/libserialrelay.so")

missing=0
for file in "${NEEDED[@]}"; do
  [ -e "$file" ] || missing=1
done
if [ "$missing" = 1 ]; then
  echo "Building the demo, the LAN library and the simulator into $BUILD/ ..."
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target NelDriverDemo sim_lan_instrument socketrelay serialrelay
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
echo "Fast mode stays off: the simulator has no register channel yet, so every setting"
echo "travels as SCPI text (\"fm?\" reads OFF)."
echo

status=0
if [ $# -gt 0 ]; then
  "$DEMO" "$@" || status=$?
else
  "$DEMO" "$RESOURCE" || status=$?
fi
exit "$status"
