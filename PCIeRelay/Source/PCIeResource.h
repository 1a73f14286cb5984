// The PCIe resource grammar: PCIE::manufacturer::device::serial::INSTR in any letter case.
#ifndef PCIE_RESOURCE_H
#define PCIE_RESOURCE_H

#include <cstddef>

namespace pcieresource {

constexpr std::size_t kWorkBufferSize = 1000;  // 999 characters and the NUL
constexpr std::size_t kDeviceNameSize = 100;   // 99 characters and the NUL

struct PCIeResource {
    int deviceId;                      // PCI device id: hexadecimal after "0x", else leading decimal digits
    char deviceName[kDeviceNameSize];  // the device token in upper case (empty for the "0x" form)
    int serial;                        // value of the serial token's leading digits
};

// False for anything but the accepted form, and for a string that does not fit the work buffer
// (it is refused, not cut). The first token only has to begin with "pcie"; the manufacturer
// token is not used. A device token longer than 99 characters is cut to 99 in deviceName.
bool ParsePCIeResource(const char* name, PCIeResource& out);

}  // namespace pcieresource

#endif
