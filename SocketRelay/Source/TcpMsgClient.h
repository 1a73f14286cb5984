// The message channel: SCPI text over TCP.
#pragma once

#include "TcpBaseClient.h"

class CTcpMsgClient : public CTcpBaseClient {
 public:
  ~CTcpMsgClient() override = default;
  int GetAttribute(unsigned attr, void* value) const;
};
