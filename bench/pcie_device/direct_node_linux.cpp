/*
 * Writes the mask word and the value into the FIFO block at the device's read position, rings the
 * block doorbell, and waits through the driver's ioctl for the block-consumed interrupt.
 */
#include "direct_node.h"

#include "PCIeDriverContract.h"
#include "PCIeSharedMemory.h"

#include <sys/ioctl.h>

#include <cstring>

namespace benchpcie {

namespace {
constexpr std::uint32_t kWaitTimeoutMs = 5000;
}  // namespace

bool DirectNode::roundTrip(std::uint32_t bits, unsigned offset, double value)
{
    auto* page = static_cast<Brantel::PCIeSharedMemoryStruct*>(m_node.shared);
    const std::uint32_t position = __atomic_load_n(&page->DeviceReadPosition, __ATOMIC_ACQUIRE);
    std::memcpy(page->Fifo + position, &bits, sizeof bits);
    std::memcpy(page->Fifo + position + offset, &value, sizeof value);
    __atomic_store_n(static_cast<std::uint64_t*>(m_node.registers), Brantel::kDoorbellRootComplexBlock,
                     __ATOMIC_RELEASE);
    Brantel::wait_mask_t record{kWaitTimeoutMs, Brantel::kIrqBlockConsumedRootComplex};
    if (ioctl(m_node.fd, Brantel::PAX_WAIT_IRQ, &record) < 0) {
        return false;
    }
    // The interrupt alone is not enough: the read position must also have moved past the block
    // just written.
    return __atomic_load_n(&page->DeviceReadPosition, __ATOMIC_ACQUIRE) != position;
}

}  // namespace benchpcie
