#include "TcpClient.h"

#include <memory>

namespace {
constexpr char kIdentify[] = "*idn?\n";
}

CTcpClient::CTcpClient() : m_DeviceType(DEVICETYPE_UNKNOWN) {}

CTcpClient::~CTcpClient() { disconnect(); }

int CTcpClient::connectToServer(const char* hostname, int portMsg, int portReg) {
  const int result = m_TcpMsgClient.connectToServer(hostname, portMsg, CTcpBaseClient::IFC_TYPE_TCP);
  if (result != 0 || portMsg != c_ScpiPort || portReg == 0) return result;

  m_TcpMsgClient.transmit(reinterpret_cast<const unsigned char*>(kIdentify), sizeof kIdentify - 1);
  m_DeviceType = DEVICETYPE_UNKNOWN;
  char* raw = nullptr;
  unsigned received = 0;
  const int status = m_TcpMsgClient.receive(raw, received);
  std::unique_ptr<char[]> reply(raw);
  if (status != 0 || received == 0 || !reply) return result;

  m_Identity = identification::ParseIdentification(reply.get());
  m_DeviceType = m_Identity.type;
  if (m_Identity.registerChannel) {
    if (m_Identity.oldBehavior) m_TcpRegClient.SetOldBehavior(true);
    m_bRegisterChannelAttempted = true;
    m_TcpRegClient.connectToServer(hostname, portReg, CTcpBaseClient::IFC_TYPE_RAW);
  }
  return result;
}

void CTcpClient::disconnect() {
  m_TcpMsgClient.disconnect();
  m_TcpRegClient.disconnect();
}

void CTcpClient::setTimeoutValue(unsigned ms) {
  m_TcpMsgClient.setTimeoutValue(ms);
  m_TcpRegClient.setTimeoutValue(ms);
}

int CTcpClient::SetAttribute(unsigned attr, unsigned value) {
  const int result = m_TcpMsgClient.SetAttribute(attr, value);
  if (result != 0) return result;
  return m_TcpRegClient.SetAttribute(attr, value);
}

int CTcpClient::GetAttribute(unsigned attr, void* value) const {
  const int result = m_TcpMsgClient.GetAttribute(attr, value);
  if (result == 0) return result;
  return m_TcpRegClient.GetAttribute(attr, value);
}
