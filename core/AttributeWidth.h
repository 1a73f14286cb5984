// The width at which each attribute value is written into a caller's
// variable: the attribute's VISA type, so that a caller's ViUInt16 is never
// written past. Shared by both libraries' GetAttribute paths.
#ifndef CORE_ATTRIBUTE_WIDTH_H
#define CORE_ATTRIBUTE_WIDTH_H

#include <cstdint>
#include <cstring>

#include "relay_visa.h"

namespace relaycore {

// Bytes of an attribute's value: 1 (ViUInt8), 2 (ViUInt16, ViBoolean) or 4.
constexpr size_t AttributeBytes(ViAttr attr)
{
    switch (attr) {
    case VI_ATTR_TERMCHAR:
        return sizeof(uint8_t);
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_RSRC_MANF_ID:
        return sizeof(uint16_t);
    default:
        return sizeof(uint32_t);
    }
}

// Writes value at the attribute's width (cut to it); nothing when target is null.
inline void StoreAttribute(ViAttr attr, void* target, uint32_t value)
{
    if (!target)
        return;
    switch (AttributeBytes(attr)) {
    case sizeof(uint8_t): {
        const auto narrow = static_cast<uint8_t>(value);
        std::memcpy(target, &narrow, sizeof narrow);
        break;
    }
    case sizeof(uint16_t): {
        const auto narrow = static_cast<uint16_t>(value);
        std::memcpy(target, &narrow, sizeof narrow);
        break;
    }
    default:
        std::memcpy(target, &value, sizeof value);
        break;
    }
}

}  // namespace relaycore

#endif
