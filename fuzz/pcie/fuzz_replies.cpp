// Replies from an instrument on the PCIe bus: "*IDN?" as the driver interface reads it (at most
// 256 bytes, the last one replaced by the terminator) and the attention-bit reply (any bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IdentificationReply.h"
#include "ScanText.h"
#include "relay_visa.h"

namespace {
constexpr std::size_t kReplySize = 256;
constexpr std::size_t kFirmwareSize = 100;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::size_t received = size < kReplySize ? size : kReplySize;
    if (received > 0) {
        char reply[kReplySize];
        std::memcpy(reply, data, received);
        reply[received - 1] = '\0';
        const int type = Brantel::IdentifyDeviceType(reply);
        Require(type >= DEVICETYPE_PAX && type <= DEVICETYPE_UNKNOWN);
        Brantel::ReadSerialNumber(reply);
        char firmware[kFirmwareSize];
        Brantel::ReadFirmwareVersion(reply, firmware, sizeof firmware);
        Require(std::strlen(firmware) < kFirmwareSize);
    }

    std::string attention(reinterpret_cast<const char*>(data), received);
    const std::string before = attention;
    const bool bond = Brantel::TakeBondBit(attention.data(), attention.size());
    // Only the bond bit changes, in one byte, and only when it was set.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < attention.size(); ++i)
        changed += attention[i] != before[i] ? 1 : 0;
    Require(changed == (bond ? 1u : 0u));
    if (bond) {
        const std::string writeBack =
            Brantel::AttentionBitWriteBack(DEVICETYPE_NEL, attention.data(), attention.size());
        Require(writeBack.size() == std::strlen(Brantel::AttentionBitCommand(DEVICETYPE_NEL)) + attention.size());
    }
    return 0;
}
