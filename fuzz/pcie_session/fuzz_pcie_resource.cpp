// Resource strings handed to pcOpen, any bytes: the parser must refuse or accept without reading
// or writing past its buffers, and what it accepts must be well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PCIeResource.h"

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);  // stops at an embedded NUL
    pcieresource::PCIeResource resource{};
    std::memset(resource.deviceName, 'Z', sizeof resource.deviceName);
    if (pcieresource::ParsePCIeResource(name.c_str(), resource)) {
        Require(std::strlen(name.c_str()) < pcieresource::kWorkBufferSize);
        Require(std::memchr(resource.deviceName, '\0', sizeof resource.deviceName) != nullptr);
        Require(resource.deviceId >= 0 && resource.serial >= 0);
    }
    return 0;
}
