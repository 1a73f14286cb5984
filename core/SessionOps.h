// Export bodies of the session API that both libraries share. Session is a
// CVirtualInstrumentT whose client offers transmit(bytes, count) and
// receive(buffer, count) with the message-channel contract.
#ifndef CORE_SESSION_OPS_H
#define CORE_SESSION_OPS_H

#include <cstring>
#include <memory>

#include "FormattedIO.h"
#include "relay_visa.h"

namespace relaycore {

// Owns a reply buffer that a client allocated with new[].
using ReplyBuffer = std::unique_ptr<char[]>;

// Receives one reply with no maximum. The status is the client's.
template <class Client>
ViStatus ReceiveWhole(Client& client, ReplyBuffer& reply, unsigned& received)
{
    char* raw = nullptr;
    received = 0;
    const ViStatus status = client.receive(raw, received);
    reply.reset(raw);
    return status;
}

template <class Session>
ViStatus SessionClose(ViObject vi, ViObject rmHandle)
{
    if (vi == rmHandle)
        return VI_SUCCESS;
    Session* session = Session::GetSession(vi);
    Session::RemoveSession(vi);
    delete session;
    return VI_SUCCESS;
}

template <class Session>
ViStatus SessionWrite(ViSession vi, ViBuf buf, ViUInt32 cnt)
{
    Session* session = Session::GetSession(vi);
    if (!session)
        return VI_SUCCESS;
    if (cnt > 0 && !buf)
        return VI_ERROR_USER_BUF;
    // The transmit takes an int count; larger writes are not representable.
    if (cnt > static_cast<ViUInt32>(INT32_MAX))
        return VI_ERROR_INV_LENGTH;
    // A lost connection would swallow the bytes silently; say so instead.
    if (!session->m_pClient->isConnected())
        return VI_ERROR_CONN_LOST;
    return session->m_pClient->transmit(buf, static_cast<int>(cnt)) == 0 ? VI_SUCCESS : VI_ERROR_IO;
}

template <class Session>
ViStatus SessionRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    Session* session = Session::GetSession(vi);
    if (!session)
        return VI_SUCCESS;
    if (cnt > 0 && !buf)
        return VI_ERROR_USER_BUF;
    char* raw = nullptr;
    unsigned received = cnt;
    const ViStatus status = session->m_pClient->receive(raw, received);
    ReplyBuffer reply(raw);
    if (status < 0)
        return status;
    const unsigned copied = (cnt == 0) ? 0 : (received < cnt ? received : cnt);
    if (copied > 0 && reply)
        std::memcpy(buf, reply.get(), copied);
    if (retCnt)
        *retCnt = copied;
    return status;
}

// Expands the format into the session's write buffer and sends it. A text that
// does not fit is refused, so that no truncated command reaches the instrument.
template <class Session>
ViStatus SessionPrintf(Session& session, const char* writeFmt, va_list params)
{
    const int length = FormatToBuffer(session.m_WriteBuffer.get(), session.m_nWriteBufferSize, writeFmt, params);
    if (length < 0)
        return writeFmt ? VI_ERROR_INV_LENGTH : VI_ERROR_INV_FMT;
    session.m_pClient->transmit(reinterpret_cast<const unsigned char*>(session.m_WriteBuffer.get()), length);
    return VI_SUCCESS;
}

// Receives one reply and, when bytes arrived, scans it through the targets of ap.
template <class Client>
ViStatus ReceiveAndScan(Client& client, const char* readFmt, va_list& ap)
{
    ReplyBuffer reply;
    unsigned received = 0;
    const ViStatus status = ReceiveWhole(client, reply, received);
    if (received > 0 && reply && readFmt)
        _vsscanf(reply.get(), readFmt, ap);
    return status;
}

template <class Session>
ViStatus SessionScanf(ViSession vi, const char* readFmt, va_list params)
{
    Session* session = Session::GetSession(vi);
    if (!session)
        return VI_SUCCESS;
    va_list ap;
    va_copy(ap, params);
    const ViStatus status = ReceiveAndScan(*session->m_pClient, readFmt, ap);
    va_end(ap);
    return status;
}

// Expands writeFmt into buf, skips the arguments it consumed, sends, receives
// and scans. Write formats whose conversions cannot be classified are refused
// before anything is sent, so a write argument never becomes a scan target.
template <class Client>
ViStatus QueryWithBuffer(Client& client, char* buf, size_t size, const char* writeFmt, const char* readFmt,
                         va_list params)
{
    va_list ap;
    va_copy(ap, params);
    ViStatus status = VI_SUCCESS;
    const int length = FormatToBuffer(buf, size, writeFmt, params);
    if (!writeFmt) {
        status = VI_ERROR_INV_FMT;
    } else if (length < 0) {
        status = VI_ERROR_INV_LENGTH;
    } else if (!SkipWriteArguments(writeFmt, ap)) {
        status = VI_ERROR_NSUP_FMT;
    } else {
        client.transmit(reinterpret_cast<const unsigned char*>(buf), length);
        status = ReceiveAndScan(client, readFmt, ap);
    }
    va_end(ap);
    return status;
}

template <class Session>
ViStatus SessionQueryf(ViSession vi, const char* writeFmt, const char* readFmt, va_list params)
{
    Session* session = Session::GetSession(vi);
    if (!session)
        return VI_SUCCESS;
    return QueryWithBuffer(*session->m_pClient, session->m_WriteBuffer.get(), session->m_nWriteBufferSize, writeFmt,
                           readFmt, params);
}

template <class Session>
ViStatus SessionSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    Session* session = Session::GetSession(vi);
    if (!session)
        return VI_SUCCESS;
    bool ok = true;
    if (mask & VI_READ_BUF)
        ok = session->ResizeReadBuffer(size) && ok;
    if (mask & VI_WRITE_BUF)
        ok = session->ResizeWriteBuffer(size) && ok;
    return ok ? VI_SUCCESS : VI_ERROR_ALLOC;
}

}  // namespace relaycore

#endif
