// Loads and stores on the pages the instrument reads and writes at the same time. They go through
// the compiler's atomic built-ins so that no access is torn, cached or reordered across the
// doorbell.
#ifndef BRANTEL_SHARED_PAGE_ACCESS_H
#define BRANTEL_SHARED_PAGE_ACCESS_H

#include "PCIeSharedMemory.h"

#include <cstdint>

namespace Brantel {

inline std::uint32_t LoadDeviceReadPosition(const PCIeSharedMemoryStruct* page)
{
    return __atomic_load_n(&page->DeviceReadPosition, __ATOMIC_ACQUIRE);
}

inline void StoreHostMessage(PCIeSharedMemoryStruct* page, std::uint32_t message)
{
    __atomic_store_n(&page->HostMessage, message, __ATOMIC_RELEASE);
}

// Reading the page back after a doorbell makes the posted writes reach the instrument first.
inline std::uint64_t ReadBackSharedPage(const PCIeSharedMemoryStruct* page)
{
    return __atomic_load_n(reinterpret_cast<const std::uint64_t*>(page), __ATOMIC_ACQUIRE);
}

inline void RingDoorbell(char* registerPage, std::uint64_t value)
{
    __atomic_store_n(reinterpret_cast<std::uint64_t*>(registerPage), value, __ATOMIC_RELEASE);
}

}  // namespace Brantel

#endif
