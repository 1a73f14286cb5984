#!/usr/bin/env bash
# Runs in the test namespace (scripts/testhosts.sh run): drives one frame of each kind
# through the library to the recorded simulated instrument, writes the simulator's frame
# record as a pcap file and checks what tshark with the dissector makes of each frame.
#
#   dissector_test.sh FRAME_TRAFFIC DISSECTOR.lua
set -euo pipefail

readonly kInstrument=192.0.2.40
readonly kParameter=33     # frequency: index 1, mask bit 0x2
readonly kHz=2500000000
readonly kHzLittleEndian=000000205fa0e241 # the IEEE double 2.5e9 as it lies in the block
readonly kRecordWaitSteps=100 # of 50 ms

traffic=$1
dissector=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state=${RELAY_TESTHOSTS:?run me through scripts/testhosts.sh run}
record=$state/recorded.frames
for tool in tshark text2pcap; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh test installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$record"
"$traffic" "TCPIP::$kInstrument::5025::SOCKET" "$kParameter" "$kHz"
# The simulator writes a sent frame's line after sending it: wait for the last one.
for ((step = 0; step < kRecordWaitSteps; ++step)); do
  grep -q '^> [0-9a-f]\{24\}888ead52' "$record" && break
  sleep 0.05
done

# After them an 802.1X EAPOL-Start frame, as a port with 802.1X sends on the same
# EtherType: it must stay EAPOL.
awk -f "$here/frames_to_text2pcap.awk" "$record" - >"$work/frames.txt" <<'EAPOL'
< 0180c200000302000000aa01888e02010000
EAPOL
text2pcap -q "$work/frames.txt" "$work/frames.pcap"
decode() {
  tshark -r "$work/frames.pcap" -X "lua_script:$dissector" -T fields -E separator='|' "$@" 2>"$work/tshark.err" || {
    cat "$work/tshark.err" >&2
    return 1
  }
}
decode -e rfrelay.frame_type -e rfrelay.direction -e rfrelay.transaction -e rfrelay.payload_size \
  -e rfrelay.kind -e rfrelay.message -e rfrelay.bits -e rfrelay.changed -e rfrelay.ack -e rfrelay.marker \
  -e rfrelay.capabilities -e rfrelay.request -e rfrelay.host -e rfrelay.reply_to >"$work/decoded.txt"

# type|direction|transaction|payload size|kind|message|bits|changed index|ack|marker|mask|request|host|reply to
cat >"$work/expected.txt" <<EXPECTED
0xab|0x53|1|264|control message|1||||||||
0xab|0x52|1|4|acknowledgement||||Ack\\n|||||1
0xab|0x53|2|264|capability query|5||||||||
0xab|0x52|2|12|capabilities|||||0x1f2e3c4b|0x00000fff|||3
0xab|0x53|3|264|register set|0|0x00000002|1||||||
0xab|0x52|3|4|acknowledgement||||Ack\\n|||||5
0xab|0x53|4|264|register query|4|0x00000002|1||||||
0xab|0x52|4|256|register block||0x00000000|||||||7
0xab|0x53|5|264|control message|2||||||||
0xab|0x52|5|4|acknowledgement||||Ack\\n|||||9
0xac|0x53|0|9|discovery request|||||||Enumerate||
0xad|0x52|0|10|discovery reply||||||||$kInstrument|
|||||||||||||
EXPECTED
if ! diff -u "$work/expected.txt" "$work/decoded.txt"; then
  echo "the dissector decoded the frames differently (above: - expected, + decoded)" >&2
  exit 1
fi

# The set carries the value in its block, and the query's reply gives it back.
decode -Y 'rfrelay.kind == "register set" || rfrelay.kind == "register block"' -e rfrelay.block >"$work/blocks.txt"
if [ "$(grep -c "$kHzLittleEndian" "$work/blocks.txt")" != 2 ]; then
  echo "the register set and the register block should both hold $kHzLittleEndian:" >&2
  cat "$work/blocks.txt" >&2
  exit 1
fi
if [ "$(decode -Y eapol -e eapol.type)" != 1 ]; then
  echo "an EAPOL-Start frame was not left to the EAPOL dissector" >&2
  exit 1
fi
echo "dissector: $(wc -l <"$work/decoded.txt") frames decoded as expected"
