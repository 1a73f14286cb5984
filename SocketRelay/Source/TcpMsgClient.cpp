#include "TcpMsgClient.h"

#include <cstdint>
#include <cstring>

#include "relay_visa.h"

namespace {
void Store32(void* target, uint32_t value) {
  if (target) std::memcpy(target, &value, sizeof value);
}
}  // namespace

int CTcpMsgClient::GetAttribute(unsigned attr, void* value) const {
  switch (attr) {
    case VI_ATTR_TMO_VALUE:
      Store32(value, getTimeoutValue());
      return 0;
    case VI_ATTR_SEND_END_EN:
      return 0;  // accepted; no value to report
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
      Store32(value, 0);
      return 0;
    case VI_ATTR_INTF_TYPE:
      Store32(value, VI_INTF_TCPIP);
      return 0;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}
