#!/usr/bin/env bash
# Cross-builds the Windows libraries, the demo and their tests with MinGW-w64 into
# build-windows/ and runs the tests under wine. The Linux side starts the simulated
# instruments the Windows programs talk to on loopback (wine can start a Linux
# program but cannot wait for it), and stops them, its wine server and nothing else
# when done.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" windows
cd "$RELAY_ROOT"

WIN_BUILD=${RELAY_WINDOWS_BUILD:-build-windows}
HOST_BUILD=${RELAY_WINDOWS_HOST_BUILD:-build-windows-host}
WINE=/usr/lib/wine/wine64
export WINEPREFIX="$RELAY_ROOT/$WIN_BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts in the new prefix

sim_pids=()
wineserver_started=0
cleanup() {
  local pid
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$wineserver_started" = 1 ]; then
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Starts a simulated instrument on ADDRESS at the SCPI port (where sessions identify
# the instrument) and waits until it listens: start_sim ADDRESS [options...]
start_sim() {
  local address=$1 fifo line
  shift
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$HOST_BUILD/bin/sim_lan_instrument" --address "$address" --port 5025 "$@" >"$fifo" &
  sim_pids+=("$!")
  read -r -t 10 line <"$fifo" || true
  rm -f "$fifo"
  if [ "$line" != "listening $address:5025" ]; then
    echo "simulator on $address did not start: $line" >&2
    return 1
  fi
}

echo "== Linux simulator"
cmake -S "$RELAY_ROOT" -B "$HOST_BUILD" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$HOST_BUILD" -j "$(nproc)" --target sim_lan_instrument

echo "== Windows cross build"
cmake -S "$RELAY_ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$RELAY_ROOT/cmake/toolchain-mingw64.cmake" \
  -DBUILD_TESTING=ON >/dev/null
cmake --build "$WIN_BUILD" -j "$(nproc)"

echo "== wine"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineserver_started=1
# The first start of a new prefix sets it up; CTest's test listing must not pay for it.
# Its services keep the output they inherit open, so they get none.
"$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# Loopback addresses of their own, so that other suites on this machine do not meet them.
start_sim 127.77.13.1 --blob "BLOB1000?=1000" --blob "BLOB5000?=5000"
start_sim 127.77.13.2 --close-after 2
start_sim 127.77.13.3
export RELAY_WIN_SIM=127.77.13.1:5025
export RELAY_WIN_SIM_CLOSING=127.77.13.2:5025
export RELAY_WIN_SIM_DEMO=127.77.13.3:5025

# One at a time: the session tests share the simulated instruments' settings.
(cd "$WIN_BUILD" && ctest --output-on-failure --timeout 120 --no-tests=error)
