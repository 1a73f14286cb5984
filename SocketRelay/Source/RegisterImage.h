// The host's image of the register block as it travels on the LAN: one
// 256-byte block behind the read position and the message code.
#ifndef SOCKETRELAY_REGISTER_IMAGE_H
#define SOCKETRELAY_REGISTER_IMAGE_H

#include <cstddef>
#include <cstdint>

constexpr size_t kRegisterBlockSize = 256;

#pragma pack(push, 1)
struct PCIeSharedMemoryStruct {
    uint32_t DeviceReadPosition;  // always 0 on the LAN
    uint32_t HostMessage;
    uint8_t Fifo[kRegisterBlockSize];
};
#pragma pack(pop)

static_assert(sizeof(PCIeSharedMemoryStruct) == 264, "register image is 264 bytes on the wire");
static_assert(offsetof(PCIeSharedMemoryStruct, HostMessage) == 4, "message code at offset 4");
static_assert(offsetof(PCIeSharedMemoryStruct, Fifo) == 8, "block at offset 8");

// Message codes of the image.
constexpr uint32_t kHostMessageSet = 0;
constexpr uint32_t kControlMessageSynchronous = 1;
constexpr uint32_t kControlMessageAsynchronous = 2;
constexpr uint32_t ControlMessageQuery = 4;
constexpr uint32_t ControlMessageQueryCapabilities = 5;

// Offset of the capability words in a capability reply.
constexpr size_t kCapabilityReplyOffset = 4;

#endif
