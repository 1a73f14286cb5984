// The PCIe library's session record: the shared session core over CPCIeClient.
#ifndef PCIE_RELAY_SESSION_H
#define PCIE_RELAY_SESSION_H

#include "PCIeClient.h"
#include "VirtualInstrument.h"

// Closing forgets the slot's capability masks: the next session in the slot may reach another
// instrument.
using CVirtualInstrument = relaycore::CVirtualInstrumentT<CPCIeClient, true>;

#endif
