// The message channel: SCPI text over TCP.
#ifndef SOCKETRELAY_TCP_MSG_CLIENT_H
#define SOCKETRELAY_TCP_MSG_CLIENT_H

#include "TcpBaseClient.h"

class CTcpMsgClient : public CTcpBaseClient {
public:
    ~CTcpMsgClient() override = default;
    int GetAttribute(unsigned attr, void* value) const;
};

#endif
