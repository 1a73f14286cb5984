// A reply to "*idn?" as the session and discovery read it: type, firmware
// version and register-channel generation; the entry text type, serial, host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DiscoveryText.h"
#include "Identification.h"

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Replies arrive NUL-terminated from the receive; embedded NULs end the text.
    const std::string reply(reinterpret_cast<const char*>(data), size);

    const identification::Identity identity = identification::ParseIdentification(reply.c_str());
    Require(std::strlen(identity.version) < identification::kVersionCapacity);
    Require(!identity.registerChannel || identity.type != DEVICETYPE_UNKNOWN);
    Require(!identity.oldBehavior || identity.registerChannel);

    const discovery::InstrumentText text = discovery::ParseIdentificationForEntry(reply.c_str());
    Require(std::strlen(text.type) < discovery::kTypeCapacity);

    // The host comes from a discovery reply: at most 63 characters.
    const std::string host = reply.substr(0, discovery::kEntrySize - 1);
    std::unique_ptr<char[]> entry(new char[discovery::kEntrySize]);
    std::memset(entry.get(), 0, discovery::kEntrySize);
    std::memcpy(entry.get(), host.c_str(), std::strlen(host.c_str()) + 1);
    if (discovery::FormatEntry(entry.get(), discovery::kEntrySize, text.type, text.serial, entry.get()))
        Require(std::strlen(entry.get()) < discovery::kEntrySize);
    return 0;
}
