// The Nel's PCIe identity, taken from the parameter model so that the demo never re-types it.
#ifndef NELDEMO_NEL_IDENTITY_H
#define NELDEMO_NEL_IDENTITY_H

#include "DeviceIdInfo.h"
#include "relay_visa.h"

inline constexpr ViInt32 kNelVendorId = static_cast<ViInt32>(VrnPciManufacturerId);
inline constexpr ViInt32 kNelDeviceId = DeviceIdInfo[DEVICETYPE_NEL].pcideviceid;

#endif
