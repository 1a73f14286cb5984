/*
 * Answers CPcieDeviceInfo's static queries from the DeviceIdInfo rows. FindType turns any type
 * outside 0 to count minus one into null, so each getter then returns 0 or a null name. A
 * parameter id is reduced to a five-bit index that picks both a mask bit and a table row. Both
 * ParseCommmand forms only pack their arguments into a ParseTarget for ParseFastCommandLine,
 * passing a null table for an unknown type.
 */
#include "PCIeDeviceInfo.h"

#include "DeviceIdInfo.h"
#include "FastCommandParser.h"
#include "PCIeTransferStructs.h"

namespace {

// Keeps the index in 0..31 so the shift in ComputeBits stays below 32; for example paraId 37 gives
// index 5 and bits 0x20.
constexpr unsigned kParaIdIndexMask = 0x1f;  // one mask bit per index in the 32-bit Bits word

const DEVICEIDINFO* FindType(int nInstrumentType)
{
    if (nInstrumentType < 0 || nInstrumentType >= CPcieDeviceInfo::GetNumInstrumentTypes()) {
        return nullptr;
    }
    return &DeviceIdInfo[nInstrumentType];
}

}  // namespace

int CPcieDeviceInfo::GetNumInstrumentTypes()
{
    return DEVICETYPE_COUNT;
}

unsigned CPcieDeviceInfo::ComputeParaIdIndex(unsigned paraId)
{
    return paraId & kParaIdIndexMask;
}

unsigned CPcieDeviceInfo::ComputeBits(unsigned paraId)
{
    return 1u << ComputeParaIdIndex(paraId);
}

int CPcieDeviceInfo::ComputeOffset(int nInstrumentType, unsigned paraId)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    if (info == nullptr) {
        return 0;
    }
    // A null row means the index lies past the table and gives INVALID_OFFSET, which differs from
    // the 0 returned for an unknown type.
    const ParaInfoStruct* row = paramodel::FindParaRow(info->ParaInfo, ComputeParaIdIndex(paraId));
    return row != nullptr ? row->offset : INVALID_OFFSET;
}

int CPcieDeviceInfo::GetTransferStructSize(int nInstrumentType)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    return info != nullptr ? static_cast<int>(info->TransferStructSize) : 0;
}

int CPcieDeviceInfo::ComputeUsedTransferStructSize(int nInstrumentType)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    if (info == nullptr) {
        return 0;
    }
    // The terminating row marks where the reserved tail begins.
    const int nRows = paramodel::CountParaRows(info->ParaInfo);
    // CountParaRows includes the terminator, so nRows - 1 is that row; for Pax, 10 fields make 11
    // rows and the result is the offset of Reserved.
    return info->ParaInfo[nRows - 1].offset;
}

int CPcieDeviceInfo::GetDeviceId(int nInstrumentType)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    return info != nullptr ? info->pcideviceid : 0;
}

const char* CPcieDeviceInfo::GetDeviceName(int nInstrumentType)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    return info != nullptr ? info->szDeviceName : nullptr;
}

int CPcieDeviceInfo::GetDeviceManufacturerId(int nInstrumentType)
{
    const DEVICEIDINFO* info = FindType(nInstrumentType);
    return info != nullptr ? static_cast<int>(info->ManufaturerId) : 0;
}

int CPcieDeviceInfo::ParseCommmand(int InstrumentType, const char* szCommmandIn, int nBytesIn, char* szCommandOut,
                                   int& nBytesOut, int* nParaId, int* nType, int* nSelect, double* dDouble)
{
    // The short form assumes room for the capped text plus a line feed and NUL. For example,
    // nBytesIn 5000 gives 2002 bytes, and a negative count gives 2 so that the parser rejects it.
    const int nText = nBytesIn < 0 ? 0 : (nBytesIn < MAXCHARS ? nBytesIn : MAXCHARS);
    return ParseCommmand(InstrumentType, szCommmandIn, nBytesIn, szCommandOut, nText + 2, nBytesOut, nParaId, nType,
                         nSelect, dDouble, MAXPARTS);
}

int CPcieDeviceInfo::ParseCommmand(int InstrumentType, const char* szCommmandIn, int nBytesIn, char* szCommandOut,
                                   int nOutCapacity, int& nBytesOut, int* nParaId, int* nType, int* nSelect,
                                   double* dDouble, int nArrayCapacity)
{
    const DEVICEIDINFO* info = FindType(InstrumentType);
    const paramodel::ParseTarget target{szCommandOut, nOutCapacity, nParaId, nType, nSelect, dDouble, nArrayCapacity};
    return paramodel::ParseFastCommandLine(info != nullptr ? info->ParaInfo : nullptr, szCommmandIn, nBytesIn, target,
                                           nBytesOut);
}
