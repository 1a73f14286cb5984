// The floor: the same exchanges written with plain system calls.
#ifndef BENCH_LAN_SESSION_FLOOR_CLIENT_H
#define BENCH_LAN_SESSION_FLOOR_CLIENT_H

#include <cstddef>
#include <string>

namespace bench {

class FloorClient {
public:
    explicit FloorClient(const std::string& address, int port);
    ~FloorClient();
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;
    bool connected() const { return m_fd >= 0; }
    bool Send(const std::string& text);
    // Reads until a line feed ends the reply; returns the bytes read.
    size_t ReadLine();
    // Reads exactly count bytes.
    size_t ReadCount(size_t count);

private:
    int m_fd = -1;
    std::string m_buffer;
};

}  // namespace bench

#endif
