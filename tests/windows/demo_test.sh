#!/usr/bin/env bash
# NelDriverDemo.exe under wine against the Linux simulator named by RELAY_WIN_SIM_DEMO
# (host:port): it loads SocketRelay.dll, reports that the packet driver's service cannot
# be started, goes on with fast mode off, and sets and reads frequency and level. The
# frequency's unit is read as on Linux: "2.5GHz" is 2.5e9 Hz; "500M" names no unit, so
# it is 500 Hz, which the instrument refuses.
#   demo_test.sh WINE DEMO_EXE
set -euo pipefail
wine=$1
demo=$2
[ -n "${RELAY_WIN_SIM_DEMO:-}" ] || { echo "RELAY_WIN_SIM_DEMO must name the simulator as host:port"; exit 1; }
host=${RELAY_WIN_SIM_DEMO%:*}
port=${RELAY_WIN_SIM_DEMO##*:}
# Windows text output ends its lines with CR LF.
output=$(printf 'f 500M\nf 2.5GHz\nf?\nf 500000000\nf?\nl -10\nl?\nfm?\nq\n' | "$wine" "$demo" "TCPIP::$host::$port::SOCKET" x 2>&1 | tr -d '\r')
echo "$output"
expect() {
  grep -qF -- "$1" <<<"$output" || { echo "missing: $1"; exit 1; }
}
expect "ZERADEDUZUVO failed to start: Service does not exist."
expect "Data out of range"
expect "Freq = 2.500000 GHz"
expect "Freq = 500.000000 MHz"
expect "Level = -10.000000 dBm"
expect "Fast Mode = OFF"
