// Opening and closing PCIe sessions around the one driver interface of the process.
#ifndef PCIE_SESSIONS_H
#define PCIE_SESSIONS_H

#include "relay_visa.h"

namespace Brantel {
class IHwPCIeClientIfc;
}

namespace pciesession {

// The driver interface while it exists (null before the first open and after it is released).
Brantel::IHwPCIeClientIfc* DriverInterface();
// Sessions open now.
int OpenCount();

// Opens a session on a PCIe resource; creates the driver interface and opens the driver first
// when needed. *vi gets the slot index (0 on failure).
ViStatus OpenSession(const char* name, ViSession* vi);
// Closes the session in the slot (an empty slot is no error); the close that leaves no session
// open releases the driver interface.
ViStatus CloseSession(ViObject vi);
// Releases the driver interface, stopping its device threads, when no session is open. A failed
// open leaves the interface behind; this is what takes it down before the library may be unloaded.
void ReleaseInterfaceIfUnused();

}  // namespace pciesession

#endif
