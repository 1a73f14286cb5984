// Exports of the PCIe library: the VISA-shaped session API over the PCIe bus.
#include "pcierelay.h"

#include "ExportGuard.h"
#include "PCIeAttributeValue.h"
#include "PCIeDeviceInfo.h"
#include "PCIeRelaySession.h"
#include "PCIeSessions.h"
#include "SessionOps.h"
#include "StatusText.h"

#include <cstring>

using relaycore::GuardedExport;

namespace {

// Reported for both the instrument's and the resource's manufacturer name.
constexpr char kManufacturerName[] = "Varnholt";
static_assert(sizeof kManufacturerName <= RELAY_ATTR_STRING_SIZE, "callers size text attributes by the header");
// Formatted output and queries expand into buffers of their own, whatever pcSetBuf was asked.
constexpr size_t kQueryBufferSize = PCIERELAY_QUERY_BUFFER_SIZE;
// The header's stated write buffer size must match the core's default, or the build fails.
static_assert(relaycore::kDefaultBufferSize == PCIERELAY_WRITE_BUFFER_SIZE, "the header states the write buffer");

CVirtualInstrument* Find(ViObject vi)
{
    // Null for any handle that does not belong to an open session.
    return CVirtualInstrument::GetSession(vi);
}

// Callers give RELAY_ATTR_STRING_SIZE bytes; a longer text is cut to fit with its NUL.
ViStatus CopyText(const char* text, void* destination)
{
    if (!destination) {
        return VI_ERROR_USER_BUF;
    }
    // At most RELAY_ATTR_STRING_SIZE - 1 characters are copied, so the text and its NUL always
    // fit. Example: with a size of 256, a 300-character text keeps its first 255 characters
    // followed by the NUL.
    const std::size_t length = strnlen(text, RELAY_ATTR_STRING_SIZE - 1);
    char* target = static_cast<char*>(destination);
    std::memcpy(target, text, length);
    target[length] = '\0';
    return VI_SUCCESS;
}

}  // namespace

extern "C" {

RELAY_EXPORT ViStatus pcOpenDefaultRM(ViPSession vi)
{
    return GuardedExport([&]() -> ViStatus {
        if (!vi) {
            return VI_ERROR_USER_BUF;
        }
        *vi = PCIERELAY_RM_HANDLE;
        return VI_SUCCESS;
    });
}

RELAY_EXPORT ViStatus pcOpen(ViSession, ViRsrc name, ViAccessMode, ViUInt32, ViPSession vi)
{
    // The access mode and open timeout are ignored; only the resource name matters.
    return GuardedExport([&] { return pciesession::OpenSession(name, vi); });
}

RELAY_EXPORT ViStatus pcClose(ViObject vi)
{
    return GuardedExport([&]() -> ViStatus {
        if (vi == PCIERELAY_RM_HANDLE) {
            // The resource manager goes, and the library may be unloaded after it: no device
            // thread may outlive that when no session needs the driver any more.
            pciesession::ReleaseInterfaceIfUnused();
            return VI_SUCCESS;
        }
        // Any other handle is treated as a session handle.
        return pciesession::CloseSession(vi);
    });
}

RELAY_EXPORT ViStatus pcSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    return GuardedExport([&]() -> ViStatus {
        CVirtualInstrument* session = Find(vi);
        if (!session) {
            // An unknown handle is reported as an unsupported attribute.
            return VI_ERROR_NSUP_ATTR;
        }
        // The attribute value is narrowed to unsigned before the client stores it.
        return session->m_pClient->SetAttribute(attrName, static_cast<unsigned>(attrValue));
    });
}

RELAY_EXPORT ViStatus pcGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    return GuardedExport([&]() -> ViStatus {
        // Vendor and manufacturer identity are answered before any session lookup, so they work
        // for any handle.
        if (attrName == VI_ATTR_RSRC_MANF_ID) {
            return pcieattribute::StoreValue(attrName, PCIERELAY_VENDOR_ID, attrValue);
        }
        if (attrName == VI_ATTR_MANF_NAME || attrName == VI_ATTR_RSRC_MANF_NAME) {
            return CopyText(kManufacturerName, attrValue);
        }
        CVirtualInstrument* session = Find(vi);
        if (!session) {
            return VI_ERROR_NSUP_ATTR;
        }
        // The device type connected last selects the identity that the next cases report.
        const int type = session->m_pClient->getDeviceType();
        switch (attrName) {
        case VI_ATTR_MANF_ID:
            return pcieattribute::StoreValue(
                attrName, static_cast<uint32_t>(CPcieDeviceInfo::GetDeviceManufacturerId(type)), attrValue);
        case VI_ATTR_MODEL_CODE:
            return pcieattribute::StoreValue(attrName, static_cast<uint32_t>(CPcieDeviceInfo::GetDeviceId(type)),
                                             attrValue);
        case VI_ATTR_MODEL_NAME: {
            const char* name = CPcieDeviceInfo::GetDeviceName(type);
            // A type without a name gives an empty text.
            return CopyText(name ? name : "", attrValue);
        }
        default:
            // Any remaining attribute is answered from the client's own state, including the
            // VI_ERROR_NSUP_ATTR status for unknown attributes.
            return session->m_pClient->GetAttribute(attrName, attrValue);
        }
    });
}

RELAY_EXPORT ViStatus pcWrite(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32)
{
    return GuardedExport([&]() -> ViStatus {
        CVirtualInstrument* session = Find(vi);
        // A session whose device was lost takes no more text.
        if (session && !session->m_pClient->isConnected()) {
            return VI_ERROR_IO;
        }
        return relaycore::SessionWrite<CVirtualInstrument>(vi, buf, cnt);
    });
}

RELAY_EXPORT ViStatus pcRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return GuardedExport([&]() -> ViStatus {
        // The count is zeroed before the read, so any early return leaves 0 bytes reported.
        if (retCnt) {
            *retCnt = 0;
        }
        return relaycore::SessionRead<CVirtualInstrument>(vi, buf, cnt, retCnt);
    });
}

RELAY_EXPORT ViStatus pcVPrintf(ViSession vi, ViString writeFmt, ViVAList params)
{
    return GuardedExport([&]() -> ViStatus {
        CVirtualInstrument* session = Find(vi);
        if (!session) {
            // An unknown handle returns success with nothing written.
            return VI_SUCCESS;
        }
        // The session's write buffer keeps its 1000 bytes: pcSetBuf changes nothing.
        return relaycore::SessionPrintf(*session, writeFmt, params);
    });
}

RELAY_EXPORT ViStatus pcVScanf(ViSession vi, ViString readFmt, ViVAList params)
{
    return GuardedExport([&] { return relaycore::SessionScanf<CVirtualInstrument>(vi, readFmt, params); });
}

RELAY_EXPORT ViStatus pcVQueryf(ViSession vi, ViString writeFmt, ViString readFmt, ViVAList params)
{
    return GuardedExport([&]() -> ViStatus {
        CVirtualInstrument* session = Find(vi);
        if (!session) {
            return VI_SUCCESS;
        }
        // A zeroed, fixed-size buffer on the stack for each call, independent of pcSetBuf.
        char buffer[kQueryBufferSize] = {};
        return relaycore::QueryWithBuffer(*session->m_pClient, buffer, sizeof buffer, writeFmt, readFmt, params);
    });
}

RELAY_EXPORT ViStatus pcReadSTB(ViSession, ViPUInt16)
{
    // Answers without GuardedExport, for any handle.
    return VI_ERROR_NSUP_ATTR;  // no status byte on this bus
}

RELAY_EXPORT ViStatus pcClear(ViObject vi)
{
    return GuardedExport([&]() -> ViStatus {
        CVirtualInstrument* session = Find(vi);
        if (session) {
            // An unknown handle still reports success.
            session->m_pClient->ClearBuffers();
        }
        return VI_SUCCESS;
    });
}

RELAY_EXPORT ViStatus pcSetBuf(ViSession, ViUInt16, ViUInt32)
{
    return VI_SUCCESS;  // the buffers are fixed; nothing to change
}

RELAY_EXPORT ViStatus pcStatusDesc(ViObject, ViStatus stat, ViChar desc[])
{
    return GuardedExport([&]() -> ViStatus {
        if (!desc) {
            return VI_ERROR_USER_BUF;
        }
        // A null description buffer is caught here; otherwise the text is written into the
        // caller's buffer.
        return relaycore::DescribeStatus(stat, desc);
    });
}

}  // extern "C"
