#!/usr/bin/env bash
# Builds programs outside the source tree against an install of BUILD into a
# temporary prefix and runs them against the installed simulated instrument.
#
#   consumer_test.sh BUILD pkgconfig   consumer.c through pkg-config, the
#                                      RELAY_NO_VISA_NAMES check beside a VISA header,
#                                      and pcie_consumer.c through pcierelay.pc
#   consumer_test.sh BUILD cmake       consumer_cmake/ through find_package(RfRelay)
#   consumer_test.sh BUILD demo        the installed NelDriverDemo, with no environment
#
# CC and CMAKE_GENERATOR may name the compiler and generator to use.
set -euo pipefail

readonly kWantedHz=2500000000
readonly kStartWaitSteps=200 # of 50 ms

build=$(realpath "$1")
mode=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
prefix=$work/prefix
sim_pid=

cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

# The installed simulator on the first loopback address (from the top, away from the
# tests' own) whose port 5025 is free.
start_sim() {
  local n step log=$work/sim.log
  for ((n = 254; n >= 2; --n)); do
    : >"$log"
    "$prefix/bin/sim_lan_instrument" --type NEL --address "127.0.0.$n" --port 5025 >"$log" 2>&1 &
    sim_pid=$!
    for ((step = 0; step < kStartWaitSteps; ++step)); do
      grep -q '^listening' "$log" && break
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.05
    done
    if grep -q '^listening' "$log"; then
      resource="TCPIP::127.0.0.$n::5025::SOCKET"
      return 0
    fi
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  done
  echo "the simulator could not listen on any loopback address" >&2
  return 1
}

cc=${CC:-cc}
strict=(-std=c11 -Wall -Wextra -Werror -pedantic)

case $mode in
  pkgconfig)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    for library in socketrelay pcierelay serialrelay; do
      pkg-config --exists --print-errors "$library"
      file=$(pkg-config --variable=libdir "$library")/lib$library.so
      [ -e "$file" ] || { echo "$library.pc names $file, which is not installed" >&2; exit 1; }
    done
    read -r -a flags <<<"$(pkg-config --cflags --libs socketrelay)"
    libdir=$(pkg-config --variable=libdir socketrelay)
    "$cc" "${strict[@]}" -o "$work/consumer" "$here/consumer.c" "${flags[@]}" -lm "-Wl,-rpath,$libdir"
    # The VISA-named parts give way to a VISA library's header only when switched off.
    if "$cc" "${strict[@]}" -I"$here" -o "$work/clash" "$here/no_visa_names.c" "${flags[@]}" 2>/dev/null; then
      echo "relay_visa.h compiled beside a VISA header without RELAY_NO_VISA_NAMES" >&2
      exit 1
    fi
    "$cc" "${strict[@]}" -DRELAY_NO_VISA_NAMES -I"$here" -o "$work/no_visa_names" "$here/no_visa_names.c" \
      "${flags[@]}" "-Wl,-rpath,$libdir"
    "$work/no_visa_names"
    # The PCIe library through its own .pc file.
    read -r -a pcie_flags <<<"$(pkg-config --cflags --libs pcierelay)"
    "$cc" "${strict[@]}" -o "$work/pcie_consumer" "$here/pcie_consumer.c" "${pcie_flags[@]}" "-Wl,-rpath,$libdir"
    "$work/pcie_consumer"
    start_sim
    "$work/consumer" "$resource" "$kWantedHz"
    ;;
  cmake)
    # The version file refuses another major version.
    if cmake -S "$here/consumer_cmake" -B "$work/newer_build" -DCMAKE_PREFIX_PATH="$prefix" \
      -DRFRELAY_VERSION=2.0 >/dev/null 2>&1; then
      echo "find_package(RfRelay 2.0) accepted the installed 1.x package" >&2
      exit 1
    fi
    cmake -S "$here/consumer_cmake" -B "$work/consumer_build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/consumer_build" >/dev/null
    start_sim
    "$work/consumer_build/consumer_cmake" "$resource" "$kWantedHz"
    ;;
  demo)
    start_sim
    output=$(printf 'f 2.5GHz\nf?\nq\n' | env -u LD_LIBRARY_PATH "$prefix/bin/NelDriverDemo" "$resource" batch)
    echo "$output"
    grep -q 'FAILED' <<<"$output" && exit 1
    grep -q 'Freq = 2.500000 GHz$' <<<"$output"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
echo "consumer test ($mode): passed"
