# Turns the simulator's frame record ("< HEX" received, "> HEX" sent, one frame a line)
# into text2pcap's input: each frame as offset-numbered lines of 16 bytes.
/^[<>] [0-9a-fA-F]+$/ {
  hex = $2
  for (offset = 0; offset * 2 < length(hex); offset += 16) {
    line = sprintf("%06x", offset)
    for (i = offset; i < offset + 16 && i * 2 < length(hex); ++i) line = line " " substr(hex, i * 2 + 1, 2)
    print line
  }
  print ""
}
