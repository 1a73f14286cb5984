-- Dissector for the RF relay raw-Ethernet frames (EtherType 0x888E): the register
-- channel's data frames and the discovery request and reply.
--
--   tshark -X lua_script:rfrelay_frames.lua -r capture.pcap -Y rfrelay -V
--   wireshark -X lua_script:rfrelay_frames.lua capture.pcap
--
-- or copy this file into Wireshark's personal plugin folder. 802.1X (EAPOL) uses the
-- same EtherType: frames whose first header byte is not one of the relay frame types
-- are handed to the EAPOL dissector as before.

local proto = Proto("rfrelay", "RF relay raw frame")

local kEtherType = 0x888E
local kHeaderSize = 6
local kImageSize = 264
local kBlockOffset = 8   -- register block inside the image
local kBlockSize = 256
local kCapabilityMarker = 0x1F2E3C4B

local FRAME_DATA = 0xAB
local FRAME_DISCOVERY_REQUEST = 0xAC
local FRAME_DISCOVERY_REPLY = 0xAD

local frame_types = {
  [FRAME_DATA] = "Data",
  [FRAME_DISCOVERY_REQUEST] = "Discovery request",
  [FRAME_DISCOVERY_REPLY] = "Discovery reply",
}
local directions = {
  [0x53] = "S: host to instrument",
  [0x52] = "R: instrument to host",
}
local messages = {
  [0] = "Register set",
  [1] = "Synchronous mode",
  [2] = "Asynchronous mode",
  [4] = "Register query",
  [5] = "Capability query",
}

local f = proto.fields
f.frame_type = ProtoField.uint8("rfrelay.frame_type", "Frame type", base.HEX, frame_types)
f.direction = ProtoField.uint8("rfrelay.direction", "Direction", base.HEX, directions)
f.transaction = ProtoField.uint16("rfrelay.transaction", "Transaction number", base.DEC)
f.payload_size = ProtoField.uint16("rfrelay.payload_size", "Payload size", base.DEC)
f.kind = ProtoField.string("rfrelay.kind", "Kind")
f.read_position = ProtoField.uint32("rfrelay.read_position", "Device read position", base.DEC)
f.message = ProtoField.uint32("rfrelay.message", "Host message", base.DEC, messages)
f.bits = ProtoField.uint32("rfrelay.bits", "Changed bits", base.HEX)
f.changed = ProtoField.uint8("rfrelay.changed", "Changed parameter index", base.DEC)
f.block = ProtoField.bytes("rfrelay.block", "Register block")
f.ack = ProtoField.string("rfrelay.ack", "Acknowledgement")
f.marker = ProtoField.uint32("rfrelay.marker", "Capability marker", base.HEX)
f.capabilities = ProtoField.uint32("rfrelay.capabilities", "Capability mask", base.HEX)
f.request = ProtoField.string("rfrelay.request", "Discovery request text")
f.host = ProtoField.string("rfrelay.host", "Instrument host")
f.reply_to = ProtoField.framenum("rfrelay.reply_to", "Reply to frame")

local e_truncated = ProtoExpert.new("rfrelay.truncated", "Payload size beyond the frame",
                                    expert.group.MALFORMED, expert.severity.ERROR)
local e_short_image = ProtoExpert.new("rfrelay.short_image", "Register image shorter than 264 bytes",
                                      expert.group.MALFORMED, expert.severity.WARN)
proto.experts = { e_truncated, e_short_image }

-- Requests by transaction number, so that a reply is read as what it answers. Filled on
-- the first pass through the capture; replies keep their reading on later passes.
local requests = {}
local reply_readings = {}

function proto.init()
  requests = {}
  reply_readings = {}
end

local function add_changed_bits(tree, block_range)
  local bits = block_range(0, 4):le_uint()
  local bits_item = tree:add_le(f.bits, block_range(0, 4))
  local changed = {}
  for index = 0, 31 do
    if bit32.band(bits, bit32.lshift(1, index)) ~= 0 then
      bits_item:add(f.changed, block_range(0, 4), index)
      changed[#changed + 1] = tostring(index)
    end
  end
  return bits, table.concat(changed, ",")
end

local function dissect_request(payload, pinfo, tree, transaction)
  if payload:len() < kImageSize then
    tree:add_proto_expert_info(e_short_image)
    return "Short register image"
  end
  tree:add_le(f.read_position, payload(0, 4))
  local message = payload(4, 4):le_uint()
  tree:add_le(f.message, payload(4, 4))
  local block = payload(kBlockOffset, kBlockSize)
  local block_item = tree:add(f.block, block)
  local kind
  local info
  if message == 0 then
    kind = "register set"
    local bits, changed = add_changed_bits(block_item, block)
    info = string.format("Register set, bits 0x%08x (index %s)", bits, changed == "" and "none" or changed)
  elseif message == 4 then
    kind = "register query"
    local bits, changed = add_changed_bits(block_item, block)
    info = string.format("Register query, bits 0x%08x", bits)
  elseif message == 5 then
    kind = "capability query"
    info = "Capability query"
  else
    kind = "control message"
    info = string.format("Control message %d (%s)", message, messages[message] or "instrument-defined")
  end
  if not pinfo.visited then
    requests[transaction] = { message = message, frame = pinfo.number }
  end
  return info, kind
end

local function dissect_reply(payload, pinfo, tree, transaction)
  local reading = reply_readings[pinfo.number]
  if not reading then
    local request = requests[transaction]
    reading = { message = request and request.message, frame = request and request.frame }
    reply_readings[pinfo.number] = reading
  end
  if reading.frame then tree:add(f.reply_to, reading.frame) end

  local size = payload:len()
  if size == 4 and payload(0, 4):string() == "Ack\n" then
    tree:add(f.ack, payload(0, 4))
    return "Acknowledgement", "acknowledgement"
  end
  local marked = size >= 12 and payload(4, 4):le_uint() == kCapabilityMarker
  if reading.message == 5 or (reading.message == nil and marked) then
    if size >= 12 then
      tree:add_le(f.marker, payload(4, 4))
      tree:add_le(f.capabilities, payload(8, 4))
      return string.format("Capabilities 0x%08x", payload(8, 4):le_uint()), "capabilities"
    end
    return "Short capability reply", "capabilities"
  end
  if size >= 4 then
    local block_item = tree:add(f.block, payload(0, math.min(size, kBlockSize)))
    local bits = add_changed_bits(block_item, payload(0, math.min(size, kBlockSize)))
    return string.format("Register block (%d bytes, bits 0x%08x)", size, bits), "register block"
  end
  return "Reply", "reply"
end

local eapol = DissectorTable.get("ethertype"):get_dissector(kEtherType)

function proto.dissector(tvb, pinfo, tree)
  if tvb:len() < kHeaderSize or not frame_types[tvb(0, 1):uint()] then
    if eapol then return eapol:call(tvb, pinfo, tree) end
    return 0
  end
  pinfo.cols.protocol = "RFRELAY"
  local subtree = tree:add(proto, tvb())
  local frame_type = tvb(0, 1):uint()
  local direction = tvb(1, 1):uint()
  local transaction = tvb(2, 2):uint()
  local payload_size = tvb(4, 2):uint()
  subtree:add(f.frame_type, tvb(0, 1))
  subtree:add(f.direction, tvb(1, 1))
  subtree:add(f.transaction, tvb(2, 2))
  local size_item = subtree:add(f.payload_size, tvb(4, 2))

  -- The Ethernet minimum pads short frames; only PayloadSize bytes are payload.
  local available = tvb:len() - kHeaderSize
  if payload_size > available then
    size_item:add_proto_expert_info(e_truncated)
    payload_size = available
  end
  local payload = payload_size > 0 and tvb(kHeaderSize, payload_size):tvb() or nil

  local info
  local kind
  if frame_type == FRAME_DISCOVERY_REQUEST then
    kind = "discovery request"
    if payload then subtree:add(f.request, payload()) end
    info = "Discovery request"
  elseif frame_type == FRAME_DISCOVERY_REPLY then
    kind = "discovery reply"
    -- The text may or may not end in a NUL; it never reaches past the payload.
    local host = payload and payload():string() or ""
    local nul = host:find("\0", 1, true)
    if nul then host = host:sub(1, nul - 1) end
    if payload then subtree:add(f.host, payload(), host) end
    info = "Discovery reply: " .. host
  elseif direction == 0x53 then
    if payload then
      info, kind = dissect_request(payload, pinfo, subtree, transaction)
    else
      info, kind = "Empty data frame", "empty"
    end
  else
    if payload then
      info, kind = dissect_reply(payload, pinfo, subtree, transaction)
    else
      info, kind = "Empty reply", "empty"
    end
  end
  subtree:add(f.kind, kind):set_generated()
  pinfo.cols.info = string.format("%s [tn %d]", info, transaction)
  subtree:append_text(": " .. info)
  return tvb:len()
end

DissectorTable.get("ethertype"):add(kEtherType, proto)
