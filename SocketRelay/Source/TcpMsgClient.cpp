/*
 * Reports the message channel's attributes: the timeout, zero for both buffer modes, TCPIP as
 * interface, success without a value for VI_ATTR_SEND_END_EN, and VI_ERROR_NSUP_ATTR otherwise, so
 * CTcpClient tries the register channel.
 */
#include "TcpMsgClient.h"

#include "AttributeWidth.h"
#include "relay_visa.h"

using relaycore::StoreAttribute;

int CTcpMsgClient::GetAttribute(unsigned attr, void* value) const
{
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        StoreAttribute(attr, value, getTimeoutValue());
        return 0;
    case VI_ATTR_SEND_END_EN:
        return 0;  // accepted; no value to report
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
        StoreAttribute(attr, value, 0);
        return 0;
    case VI_ATTR_INTF_TYPE:
        StoreAttribute(attr, value, VI_INTF_TCPIP);
        return 0;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}
