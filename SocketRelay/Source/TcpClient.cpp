/*
 * Opens a LAN session's message channel and, when the instrument's identification asks for one,
 * its register channel. connectToServer connects the message channel and, only on the SCPI port
 * with a nonzero register port, sends "*idn?" and reads the reply under the smaller identification
 * bound. The parsed identity sets the device type, decides whether a register connection is tried,
 * and may switch that client to old behavior first. Disconnect and timeouts go to both channels,
 * and attributes are tried on the message channel first.
 */
#include "TcpClient.h"

#include <memory>

namespace {
constexpr char kIdentify[] = "*idn?\n";
}

int ReceiveIdentification(CTcpBaseClient& channel, char*& reply, unsigned& received)
{
    // An identification is a short line: a far smaller bound than a reply's.
    channel.setMaxReplyBytes(CTcpBaseClient::c_MaxIdentificationBytes);
    received = 0;
    const int status = channel.receive(reply, received);
    channel.setMaxReplyBytes(CTcpBaseClient::c_MaxReplyBytes);
    return status;
}

CTcpClient::CTcpClient() : m_DeviceType(DEVICETYPE_UNKNOWN) {}

CTcpClient::~CTcpClient()
{
    disconnect();
}

int CTcpClient::connectToServer(const char* hostname, int portMsg, int portReg)
{
    const int result = m_TcpMsgClient.connectToServer(hostname, portMsg, CTcpBaseClient::IFC_TYPE_TCP);
    // A failed connect returns its code unchanged; port 5025 with portReg 0, or any other message
    // port, ends after the connect alone.
    if (result != 0 || portMsg != c_ScpiPort || portReg == 0)
        return result;

    m_TcpMsgClient.transmit(reinterpret_cast<const unsigned char*>(kIdentify), sizeof kIdentify - 1);
    // Reset before the reply arrives, so a failed or unparsable identification leaves the type
    // unknown.
    m_DeviceType = DEVICETYPE_UNKNOWN;
    char* raw = nullptr;
    unsigned received = 0;
    const int status = ReceiveIdentification(m_TcpMsgClient, raw, received);
    // Takes the received buffer so that it is freed with delete[] on every return below.
    std::unique_ptr<char[]> reply(raw);
    // A peer that broke the channel (an endless or oversized reply, a reset)
    // leaves no session to work with.
    if (!m_TcpMsgClient.isConnected())
        return status < 0 ? status : VI_ERROR_IO;
    // An intact but failed or empty identification still counts as connected, with the connect
    // result and an unknown device type.
    if (status != 0 || received == 0 || !reply)
        return result;

    m_Identity = identification::ParseIdentification(reply.get());
    m_DeviceType = m_Identity.type;
    if (m_Identity.registerChannel) {
        if (m_Identity.oldBehavior)
            m_TcpRegClient.SetOldBehavior(true);
        m_bRegisterChannelAttempted = true;
        // The register connect's result is not returned; supportsRegTransfer shows whether it came
        // up.
        m_TcpRegClient.connectToServer(hostname, portReg, CTcpBaseClient::IFC_TYPE_RAW);
    }
    return result;
}

void CTcpClient::disconnect()
{
    m_TcpMsgClient.disconnect();
    m_TcpRegClient.disconnect();
}

void CTcpClient::setTimeoutValue(unsigned ms)
{
    m_TcpMsgClient.setTimeoutValue(ms);
    m_TcpRegClient.setTimeoutValue(ms);
}

int CTcpClient::SetAttribute(unsigned attr, unsigned value)
{
    const int result = m_TcpMsgClient.SetAttribute(attr, value);
    // Set stops at the first channel that refuses, while Get below stops at the first channel that
    // answers.
    if (result != 0)
        return result;
    return m_TcpRegClient.SetAttribute(attr, value);
}

int CTcpClient::GetAttribute(unsigned attr, void* value) const
{
    const int result = m_TcpMsgClient.GetAttribute(attr, value);
    if (result == 0)
        return result;
    return m_TcpRegClient.GetAttribute(attr, value);
}
