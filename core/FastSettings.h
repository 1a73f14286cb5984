// Fast settings: single parameters written into and read back from the
// instrument's register block instead of as SCPI text. Written once for both
// I/O libraries; each instantiates FastSettings with its own session type.
//
// Session is a CVirtualInstrumentT. Its client offers:
//   DEVICETYPE getDeviceType();
//   int queryCapabilities(unsigned* words, unsigned nBytes);     0 on success
//   int transmitReg(const TransmissionUnit* units, unsigned n);   0 on success
//   int queryReg(unsigned bits, char* data, unsigned offset, unsigned nBytes);  0 on success
//   int transmitControlMessage(unsigned message);                 0 on success
// and, when its register path can be absent, bool supportsRegTransfer().
#ifndef CORE_FAST_SETTINGS_H
#define CORE_FAST_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "PCIeDeviceInfo.h"
#include "relay_visa.h"

namespace relaycore {

constexpr uint32_t kCapabilityMarker = 0x1F2E3C4Bu;
// Instruments whose capability reply lacks the marker predate it: they take
// fast settings for indexes 0 to 5 and answer no fast query.
constexpr uint32_t kSettingMaskWithoutMarker = 0x3Fu;
constexpr uint32_t kQueryMaskWithoutMarker = 0u;

constexpr ViInt32 kFailedQueryInt32 = 9999999;
constexpr ViReal64 kFailedQueryReal64 = 9999999.9999;
constexpr size_t kQueryBufferSize = 512;
constexpr uint32_t kMaskWordBytes = 4;

enum class Capability { Setting, Query };

// Whether the client can exist without a register path (the LAN client opens
// its register channel only for firmware that has one).
enum class RegisterPath { MayBeAbsent, AlwaysPresent };

// The mask that a capability reply (marker word, mask word) stands for.
inline uint32_t MaskFromCapabilityReply(const uint32_t words[2], Capability kind)
{
    if (words[0] == kCapabilityMarker)
        return words[1];
    return kind == Capability::Setting ? kSettingMaskWithoutMarker : kQueryMaskWithoutMarker;
}

inline ViUInt32 IsSupported(uint32_t mask, ViUInt32 paraId)
{
    return (mask & CPcieDeviceInfo::ComputeBits(paraId)) != 0 ? 1u : 0u;
}

// Byte count of one item of a multiple set: 4 for Int32, 8 for anything else.
inline uint32_t ItemByteCount(PARATYPE type)
{
    return type == PARATYPE_INT32 ? sizeof(ViInt32) : sizeof(ViReal64);
}

// A client reports failure with a positive code or a negative status; callers
// of the exports test for negative statuses, so positive codes become one.
inline ViStatus StatusFromClientResult(int result)
{
    if (result == 0)
        return VI_SUCCESS;
    return result < 0 ? static_cast<ViStatus>(result) : VI_ERROR_IO;
}

template <class Session, RegisterPath Path>
struct FastSettings {
    // Answers from the slot's cache, and asks the instrument once while the
    // cached mask is 0. A closed slot still answers from its cache.
    static ViStatus SettingSupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
    {
        return Supported(vi, paraId, supported, Capability::Setting);
    }

    static ViStatus QuerySupported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported)
    {
        return Supported(vi, paraId, supported, Capability::Query);
    }

    static ViStatus SetReal64(ViSession vi, ViUInt32 paraId, ViReal64 value) { return SetOne(vi, paraId, value); }

    static ViStatus SetInt32(ViSession vi, ViUInt32 paraId, ViInt32 value) { return SetOne(vi, paraId, value); }

    // Items go into the block in list order, so a later item at the same offset
    // overwrites an earlier one. Nothing is sent when any item is unusable.
    static ViStatus SetMultiple(ViSession vi, const ParaItem* paraList, ViInt32 paraListItemCount)
    {
        Session* session = Session::GetSession(vi);
        if (!session)
            return VI_SUCCESS;
        if (paraListItemCount < 0)
            return VI_ERROR_INV_PARAMETER;
        if (paraListItemCount > 0 && !paraList)
            return VI_ERROR_USER_BUF;
        auto& client = *session->m_pClient;
        const int type = client.getDeviceType();
        const size_t count = static_cast<size_t>(paraListItemCount);

        std::vector<TransmissionUnit> units;
        try {
            units.resize(count + 1);
        } catch (const std::bad_alloc&) {
            return VI_ERROR_ALLOC;
        }
        uint32_t mask = 0;
        for (size_t i = 0; i < count; ++i) {
            const ParaItem& item = paraList[i];
            const int offset = CPcieDeviceInfo::ComputeOffset(type, item.Id);
            if (offset < 0)
                return VI_ERROR_INV_PARAMETER;
            if (!item.pData)
                return VI_ERROR_USER_BUF;
            mask |= CPcieDeviceInfo::ComputeBits(item.Id);
            units[i + 1] = TransmissionUnit{item.pData, static_cast<uint32_t>(offset), ItemByteCount(item.Type)};
        }
        units[0] = TransmissionUnit{&mask, 0, kMaskWordBytes};
        return StatusFromClientResult(client.transmitReg(units.data(), static_cast<unsigned>(units.size())));
    }

    static ViStatus QueryReal64(ViSession vi, ViUInt32 paraId, ViReal64* pValue)
    {
        return QueryOne(vi, paraId, pValue, kFailedQueryReal64);
    }

    static ViStatus QueryInt32(ViSession vi, ViUInt32 paraId, ViInt32* pValue)
    {
        return QueryOne(vi, paraId, pValue, kFailedQueryInt32);
    }

    static ViStatus SendControlMessage(ViSession vi, ViInt32 message)
    {
        Session* session = Session::GetSession(vi);
        if (!session)
            return VI_SUCCESS;
        return StatusFromClientResult(session->m_pClient->transmitControlMessage(static_cast<unsigned>(message)));
    }

private:
    static uint32_t CachedMask(ViSession vi, Capability kind)
    {
        return kind == Capability::Setting ? Session::GetFastCommandBitmask(vi) : Session::GetFastQueryBitmask(vi);
    }

    static void CacheMask(ViSession vi, Capability kind, uint32_t mask)
    {
        if (kind == Capability::Setting)
            Session::SetFastCommandBitmask(vi, mask);
        else
            Session::SetFastQueryBitmask(vi, mask);
    }

    static ViStatus Supported(ViSession vi, ViUInt32 paraId, ViPUInt32 supported, Capability kind)
    {
        if (!supported)
            return VI_ERROR_USER_BUF;
        uint32_t mask = CachedMask(vi, kind);
        ViStatus status = VI_SUCCESS;
        Session* session = Session::GetSession(vi);
        if (mask == 0 && session) {
            auto& client = *session->m_pClient;
            if constexpr (Path == RegisterPath::MayBeAbsent) {
                // Not cached: the answer may change once a channel exists.
                if (kind == Capability::Setting && !client.supportsRegTransfer()) {
                    *supported = 0;
                    return VI_SUCCESS;
                }
            }
            uint32_t words[2] = {0, 0};
            if (client.queryCapabilities(words, sizeof words) != 0) {
                status = VI_ERROR_SYSTEM_ERROR;
            } else {
                mask = MaskFromCapabilityReply(words, kind);
                CacheMask(vi, kind, mask);
            }
        }
        *supported = IsSupported(mask, paraId);
        return status;
    }

    template <class Value>
    static ViStatus SetOne(ViSession vi, ViUInt32 paraId, Value value)
    {
        Session* session = Session::GetSession(vi);
        if (!session)
            return VI_SUCCESS;
        auto& client = *session->m_pClient;
        const int offset = CPcieDeviceInfo::ComputeOffset(client.getDeviceType(), paraId);
        if (offset < 0)
            return VI_ERROR_INV_PARAMETER;
        const uint32_t bits = CPcieDeviceInfo::ComputeBits(paraId);
        const TransmissionUnit units[2] = {{&bits, 0, kMaskWordBytes},
                                           {&value, static_cast<uint32_t>(offset), sizeof value}};
        return StatusFromClientResult(client.transmitReg(units, 2));
    }

    template <class Value>
    static ViStatus QueryOne(ViSession vi, ViUInt32 paraId, Value* pValue, Value failed)
    {
        Session* session = Session::GetSession(vi);
        if (!session)
            return VI_SUCCESS;
        if (!pValue)
            return VI_ERROR_USER_BUF;
        auto& client = *session->m_pClient;
        const int offset = CPcieDeviceInfo::ComputeOffset(client.getDeviceType(), paraId);
        if (offset < 0) {
            *pValue = failed;
            return VI_ERROR_INV_PARAMETER;
        }
        char buffer[kQueryBufferSize] = {};
        if (client.queryReg(CPcieDeviceInfo::ComputeBits(paraId), buffer, static_cast<unsigned>(offset),
                            sizeof(Value)) != 0) {
            *pValue = failed;
            return VI_ERROR_SYSTEM_ERROR;
        }
        std::memcpy(pValue, buffer, sizeof(Value));
        return VI_SUCCESS;
    }
};

}  // namespace relaycore

#endif
