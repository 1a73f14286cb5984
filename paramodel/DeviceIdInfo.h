// Identity of each instrument type, indexed by DEVICETYPE.
#ifndef PARAMODEL_DEVICEIDINFO_H
#define PARAMODEL_DEVICEIDINFO_H

#include <cstdint>

#include "ParaInfo.h"
#include "relay_visa.h"

// Every row below stores this one value as ManufaturerId.
inline constexpr uint32_t VrnPciManufacturerId = 0x1e5d;

namespace paramodel {
// The block size in bytes that every row reports; PCIeTransferStructs.h asserts that each block
// struct has exactly this size.
inline constexpr uint32_t kTransferStructSize = 256;
}

struct DEVICEIDINFO {
    int32_t pcideviceid;
    uint32_t TransferStructSize;
    const ParaInfoStruct* ParaInfo;
    uint32_t ManufaturerId;
    const char* szDeviceName;
    const char* ParaStrings;  // unused, always null
};

// Lookups index this array directly by type, so row order must follow the DEVICETYPE values; the
// assertion below checks this by comparing each row's table pointer.
inline constexpr DEVICEIDINFO DeviceIdInfo[DEVICETYPE_COUNT] = {
    {0x2b1e, paramodel::kTransferStructSize, ParaInfo_Pax, VrnPciManufacturerId, "PAX", nullptr},
    {0x2b1f, paramodel::kTransferStructSize, ParaInfo_Nel, VrnPciManufacturerId, "NEL", nullptr},
    {0x2b26, paramodel::kTransferStructSize, ParaInfo_Vor, VrnPciManufacturerId, "VOR", nullptr},
};

static_assert(DeviceIdInfo[DEVICETYPE_PAX].ParaInfo == ParaInfo_Pax &&
                  DeviceIdInfo[DEVICETYPE_NEL].ParaInfo == ParaInfo_Nel &&
                  DeviceIdInfo[DEVICETYPE_VOR].ParaInfo == ParaInfo_Vor,
              "identity rows must follow DEVICETYPE");

#endif
