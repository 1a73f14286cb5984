// Exports of the LAN library's fast settings and discovery.
#include <memory>

#include "Discovery.h"
#include "ExportGuard.h"
#include "FastSettings.h"
#include "FormattedIO.h"  // RELAY_EXPORT
#include "SocketPlatform.h"
#include "SocketRelaySession.h"
#include "TcpClient.h"
#include "socketrelay.h"

using relaycore::GuardedExport;

namespace {
using LanFastSettings = relaycore::FastSettings<CVirtualInstrument, relaycore::RegisterPath::MayBeAbsent>;
}

extern "C" {

// Each fast-setting export only forwards to the FastSettings instantiation for CVirtualInstrument,
// run inside GuardedExport.
RELAY_EXPORT ViStatus scFastSettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
{
    return GuardedExport([&] { return LanFastSettings::SettingSupported(vi, paraId, supported); });
}

RELAY_EXPORT ViStatus scFastQuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
{
    return GuardedExport([&] { return LanFastSettings::QuerySupported(vi, paraId, supported); });
}

RELAY_EXPORT ViStatus scFastSetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value)
{
    return GuardedExport([&] { return LanFastSettings::SetReal64(vi, paraId, value); });
}

RELAY_EXPORT ViStatus scFastSetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value)
{
    return GuardedExport([&] { return LanFastSettings::SetInt32(vi, paraId, value); });
}

RELAY_EXPORT ViStatus scFastSetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount)
{
    return GuardedExport([&] { return LanFastSettings::SetMultiple(vi, paraList, paraListItemCount); });
}

RELAY_EXPORT ViStatus scFastQueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue)
{
    return GuardedExport([&] { return LanFastSettings::QueryReal64(vi, paraId, pValue); });
}

RELAY_EXPORT ViStatus scFastQueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue)
{
    return GuardedExport([&] { return LanFastSettings::QueryInt32(vi, paraId, pValue); });
}

RELAY_EXPORT ViStatus scFastSendControlMessage(ViSession vi, ViInt32 message)
{
    return GuardedExport([&] { return LanFastSettings::SendControlMessage(vi, message); });
}

// Checks run in order. A null count gives VI_ERROR_USER_BUF. A list paired with a negative count
// gives VI_ERROR_INV_PARAMETER. A null list is allowed and only fills in the count.
RELAY_EXPORT ViStatus scEnumerateSocketDevices(ViPString info, ViPInt32 infoCount)
{
    return GuardedExport([&]() -> ViStatus {
        if (!infoCount)
            return VI_ERROR_USER_BUF;
        if (info && *infoCount < 0)
            return VI_ERROR_INV_PARAMETER;
        if (!socketplatform::StartNetworking())
            return VI_ERROR_SYSTEM_ERROR;
        // A fresh client is made for each call, and the unique_ptr frees it on every return.
        std::unique_ptr<CTcpClient> client(new CTcpClient());
        const ViStatus status = client->enumerateDevices(info, infoCount);
        // Hosts are identified only when discovery succeeded and a list was given. The count used
        // is the one that enumerateDevices has just written.
        if (status == VI_SUCCESS && info)
            IdentifyDiscoveredHosts(*client, info, *infoCount);
        return status;
    });
}

}  // extern "C"
