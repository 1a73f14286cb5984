// Runs an export body so that nothing throws across the C boundary.
#ifndef CORE_EXPORT_GUARD_H
#define CORE_EXPORT_GUARD_H

#include "relay_visa.h"

namespace relaycore {

template <class Body>
ViStatus GuardedExport(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

}  // namespace relaycore

#endif
