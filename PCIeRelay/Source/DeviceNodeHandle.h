// An open node of the PCIe kernel driver: a file descriptor on Linux, a handle on Windows. Both fit
// a signed pointer-sized integer, and neither platform hands out negative ones, so a negative value
// is never an open node (openings report their failures as negative error numbers).
#ifndef BRANTEL_DEVICE_NODE_HANDLE_H
#define BRANTEL_DEVICE_NODE_HANDLE_H

#include <cstdint>

namespace Brantel {

using DeviceNodeHandle = std::intptr_t;

constexpr DeviceNodeHandle kInvalidDeviceNode = -1;

constexpr bool IsOpenDeviceNode(DeviceNodeHandle handle)
{
    return handle >= 0;
}

}  // namespace Brantel

#endif
