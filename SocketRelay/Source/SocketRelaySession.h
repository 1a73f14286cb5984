// The LAN library's session record: the shared session core over CTcpClient.
#pragma once

#include "TcpClient.h"
#include "VirtualInstrument.h"

// Closing forgets the slot's capability masks: the next session in the slot
// may reach another instrument, which must be asked for its own.
using CVirtualInstrument = relaycore::CVirtualInstrumentT<CTcpClient, true>;
