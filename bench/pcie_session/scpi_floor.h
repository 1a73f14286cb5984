// The floor of a SCPI query: a line written into one end of a socket pair, a responder thread
// that reads it and writes a fixed reply in one call, the reply read back: what the simulated
// node does for a query, with plain system calls and nothing else.
#ifndef BENCH_PCIE_SESSION_SCPI_FLOOR_H
#define BENCH_PCIE_SESSION_SCPI_FLOOR_H

#include <string>
#include <thread>

namespace benchpcie {

class ScpiFloor {
public:
    ScpiFloor() = default;
    ~ScpiFloor();
    ScpiFloor(const ScpiFloor&) = delete;
    ScpiFloor& operator=(const ScpiFloor&) = delete;

    bool start(const std::string& reply);
    // Sends the query and reads the whole reply; false on a failed call or a wrong length.
    bool query(const char* line, unsigned length);

private:
    void respond();

    int m_host = -1;
    int m_instrument = -1;
    std::string m_reply;
    std::thread m_responder;
};

// A query written with plain calls on a descriptor: write, wait, one read.
// Bytes of the reply, or -1.
int NodeQuery(int fd, const char* line, unsigned length, char* reply, unsigned size);

}  // namespace benchpcie

#endif
