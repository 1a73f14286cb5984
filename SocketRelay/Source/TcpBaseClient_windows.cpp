// TCP side of the LAN transport on Windows: Winsock start-up, connect, send,
// the readiness wait and name resolution.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "SocketPlatform.h"
#include "TcpBaseClient.h"

namespace {

constexpr DWORD kDisconnectPauseMs = 10;
constexpr WORD kWinsockVersion = MAKEWORD(2, 2);

// Waits for readability or writability; 0 ms waits without limit. A failed
// connect shows in the exception set, so a writable wait watches it too.
bool WaitReady(SOCKET socket, bool forWrite, unsigned ms)
{
    if (socket == kInvalidSocket)
        return false;
    const uint64_t start = socketplatform::NowMilliseconds();
    for (;;) {
        timeval limit;
        timeval* wait = nullptr;
        if (ms > 0) {
            const uint64_t elapsed = socketplatform::NowMilliseconds() - start;
            if (elapsed >= ms)
                return false;
            const uint64_t left = ms - elapsed;
            limit.tv_sec = static_cast<long>(left / 1000u);
            limit.tv_usec = static_cast<long>((left % 1000u) * 1000u);
            wait = &limit;
        }
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        const int count = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, wait);
        if (count > 0)
            return true;  // errors count as ready: the next call reports them
        if (count == 0)
            return false;
        if (WSAGetLastError() != WSAEINTR)
            return false;
    }
}

void PrintSystemError(const char* call)
{
    const int error = WSAGetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                   text, sizeof text, nullptr);
    // The system's text ends in a line break; the message keeps to one line.
    text[std::strcspn(text, "\r\n")] = '\0';
    std::printf("call to %s fails with <%s>, %d\n", call, text, error);
}

bool ResolveIPv4(const char* hostname, in_addr* address)
{
    if (!socketplatform::StartNetworking())
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostname, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

namespace socketplatform {

long Receive(SOCKET socket, char* buffer, size_t count)
{
    constexpr size_t kMaxOneCall = 0x7fffffff;
    const int wanted = static_cast<int>(count < kMaxOneCall ? count : kMaxOneCall);
    for (;;) {
        const int got = recv(socket, buffer, wanted, 0);
        if (got >= 0)
            return got;
        const int error = WSAGetLastError();
        if (error == WSAEINTR)
            continue;
        if (error == WSAEWOULDBLOCK)
            return kWouldBlock;
        if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN || error == WSAETIMEDOUT ||
            error == WSAESHUTDOWN)
            return kPeerGone;
        return -1;
    }
}

size_t PendingBytes(SOCKET socket)
{
    u_long pending = 0;
    if (ioctlsocket(socket, FIONREAD, &pending) != 0)
        return 0;
    return static_cast<size_t>(pending);
}

void PauseMicroseconds(unsigned microseconds)
{
    // Sleep counts milliseconds; a short pause still yields the processor.
    Sleep(static_cast<DWORD>((microseconds + 999u) / 1000u));
}

bool StartNetworking()
{
    // Once per process; the library never calls WSACleanup, as other users of
    // Winsock in the same process may still need it.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(kWinsockVersion, &data) == 0;
    });
    return started;
}

bool WaitReadable(SOCKET socket, unsigned milliseconds)
{
    return WaitReady(socket, false, milliseconds);
}

uint64_t NowMilliseconds()
{
    return GetTickCount64();
}

bool ResolveIPv4Address(const char* hostname, uint32_t& networkOrder)
{
    in_addr address;
    if (!ResolveIPv4(hostname, &address))
        return false;
    networkOrder = static_cast<uint32_t>(address.s_addr);
    return true;
}

}  // namespace socketplatform

int CTcpBaseClient::connectTcp(const char* hostname, int port)
{
    constexpr int kMaxPort = 65535;
    if (port < 0 || port > kMaxPort)
        return 1;
    in_addr address;
    if (!ResolveIPv4(hostname, &address))
        return 1;
    disconnect();  // a reconnect must not leak the old socket

    const SOCKET fd = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == kInvalidSocket) {
        PrintSystemError("socket");
        return 2;
    }
    m_CurrentSocketDescr = fd;
    const BOOL one = TRUE;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) != 0) {
        PrintSystemError("setsockopt");
        disconnect();
        return 3;
    }
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = htons(static_cast<u_short>(port));
    u_long nonBlocking = 1;
    if (ioctlsocket(fd, FIONBIO, &nonBlocking) != 0) {
        disconnect();
        return 3;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(fd, true, c_ConnectTimeoutMs)) {
            disconnect();
            return 3;
        }
        // Ready also means "connect failed"; a refused connection is no session.
        int pendingError = 0;
        int length = sizeof pendingError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pendingError), &length) != 0 ||
            pendingError != 0) {
            disconnect();
            return 3;
        }
    }
    return 0;
}

void CTcpBaseClient::disconnect()
{
    if (m_CurrentSocketDescr != kInvalidSocket) {
        closesocket(m_CurrentSocketDescr);
        Sleep(kDisconnectPauseMs);
    }
    m_CurrentSocketDescr = kInvalidSocket;
}

// Sends the whole block; a peer that stopped reading ends the send after the
// operation timeout instead of leaving part of a command behind silently.
int CTcpBaseClient::transmitTcp(const unsigned char* pData, int nBytes)
{
    if (m_CurrentSocketDescr == kInvalidSocket || !pData || nBytes <= 0)
        return 0;
    int sent = 0;
    while (sent < nBytes) {
        const int done = send(m_CurrentSocketDescr, reinterpret_cast<const char*>(pData) + sent, nBytes - sent, 0);
        if (done > 0) {
            sent += done;
            continue;
        }
        const int error = done < 0 ? WSAGetLastError() : 0;
        if (error == WSAEINTR)
            continue;
        if (error == WSAEWOULDBLOCK) {
            if (WaitReady(m_CurrentSocketDescr, true, m_uViOperationTimeoutMs))
                continue;
            std::fputs("CTcpBaseClient::transmit timeout\n", stderr);
            return 1;
        }
        std::printf("CTcpBaseClient::transmit error = %d\n", error);
        return 1;
    }
    return 0;
}
