// The LAN library's session record: the shared session core over CTcpClient.
#ifndef SOCKETRELAY_SOCKET_RELAY_SESSION_H
#define SOCKETRELAY_SOCKET_RELAY_SESSION_H

#include "TcpClient.h"
#include "VirtualInstrument.h"

// Closing forgets the slot's capability masks: the next session in the slot
// may reach another instrument, which must be asked for its own.
using CVirtualInstrument = relaycore::CVirtualInstrumentT<CTcpClient, true>;

#endif
