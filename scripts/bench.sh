#!/usr/bin/env bash
# Runs every benchmark: the LAN session against plain sockets and PyVISA, the
# fast settings between test namespaces (needs root), and the PCIe device
# transport and the PCIe session against the simulated driver. Figures go to standard output.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" test
cd "$RELAY_ROOT"
relay_install_missing python3-pyvisa python3-pyvisa-py
relay_build build -DBUILD_TESTING=ON

echo "== LAN session: library, plain system calls, PyVISA"
build/bin/bench_lan_session
echo
echo "== Fast settings between two network namespaces"
if [ "$(id -u)" -eq 0 ]; then
  bash bench/lan_fast/run.sh build
else
  echo "skipped: needs root for the test namespaces"
fi
echo
echo "== PCIe device transport through the simulated driver: every thread on CPU 0"
taskset -c 0 build/bin/bench_pcie_device
echo
echo "== PCIe device transport through the simulated driver: threads placed by the scheduler"
build/bin/bench_pcie_device
echo
echo "== PCIe session (pc exports) against the device transport, the simulated driver and the floors: every thread on CPU 0"
taskset -c 0 build/bin/bench_pcie_session
echo
echo "== PCIe session against the device transport, the simulated driver and the floors: threads placed by the scheduler"
build/bin/bench_pcie_session
