// The LAN library's session record: the shared session core over CTcpClient.
#pragma once

#include "TcpClient.h"
#include "VirtualInstrument.h"

using CVirtualInstrument = relaycore::CVirtualInstrumentT<CTcpClient, false>;
