// Attribute values are written at the width VISA gives each attribute, so a caller's variable of
// that width is never written past.
#ifndef PCIE_ATTRIBUTE_VALUE_H
#define PCIE_ATTRIBUTE_VALUE_H

#include "relay_visa.h"

#include <cstdint>
#include <cstring>

namespace pcieattribute {

// Bytes of the attribute's value: 1 for the termination character, 2 for booleans, buffer modes,
// interface type and the maker and model codes, 4 for everything else.
inline std::size_t ValueWidth(ViAttr attr)
{
    switch (attr) {
    case VI_ATTR_TERMCHAR:
        return sizeof(std::uint8_t);
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_RSRC_MANF_ID:
        return sizeof(std::uint16_t);
    default:
        return sizeof(std::uint32_t);
    }
}

// VI_SUCCESS, or VI_ERROR_USER_BUF without a destination.
inline ViStatus StoreValue(ViAttr attr, std::uint32_t value, void* destination)
{
    if (!destination) {
        return VI_ERROR_USER_BUF;
    }
    switch (ValueWidth(attr)) {
    case sizeof(std::uint8_t): {
        const auto narrow = static_cast<std::uint8_t>(value);
        std::memcpy(destination, &narrow, sizeof narrow);
        break;
    }
    case sizeof(std::uint16_t): {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(destination, &narrow, sizeof narrow);
        break;
    }
    default:
        std::memcpy(destination, &value, sizeof value);
        break;
    }
    return VI_SUCCESS;
}

}  // namespace pcieattribute

#endif
