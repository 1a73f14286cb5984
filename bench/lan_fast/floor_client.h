// The floors of the benchmark: the same exchanges as the library's, written
// with plain system calls.
#ifndef BENCH_LAN_FAST_FLOOR_CLIENT_H
#define BENCH_LAN_FAST_FLOOR_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace lanbench {

class TcpFloor {
public:
    bool Connect(const std::string& address, uint16_t port);
    ~TcpFloor();
    bool Write(const std::string& bytes);
    // Reads until exactly size bytes have arrived.
    bool Read(size_t size);

private:
    int m_fd = -1;
};

class RawFloor {
public:
    bool Open(const std::string& interfaceName, const uint8_t* peerMac);
    ~RawFloor();
    // One 284-byte data frame with the message code; with a reply size, waits
    // for the reply carrying its transaction number and that payload size.
    bool Exchange(uint32_t message, size_t replyPayload);
    bool Send(uint32_t message);

private:
    int m_fd = -1;
    int m_ifIndex = 0;
    uint8_t m_frame[284] = {};
    uint16_t m_transaction = 0;
};

bool ParseMac(const std::string& text, uint8_t* mac);

}  // namespace lanbench

#endif
