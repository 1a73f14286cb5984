// A plain TCP client for tests that talk to a simulator directly, without the relay libraries.
#ifndef SIMSUPPORT_TCP_TEST_CLIENT_H
#define SIMSUPPORT_TCP_TEST_CLIENT_H

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace simsupport {

class TcpTestClient {
public:
    // Connects (blocking, bounded by the timeout); throws std::runtime_error on failure.
    TcpTestClient(const std::string& address, int port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~TcpTestClient();

    TcpTestClient(const TcpTestClient&) = delete;
    TcpTestClient& operator=(const TcpTestClient&) = delete;

    // Sends all bytes; throws on failure.
    void send(std::string_view bytes);

    struct Reply {
        std::string text;                 // everything received, line feed included
        std::vector<std::size_t> chunks;  // the size of every receive call's result
        bool complete = false;            // ended by a line feed
        bool closed = false;              // the peer closed the connection
    };

    // Receives until a line feed ends the data, the peer closes, or no byte arrives for `timeout`.
    Reply readReply(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Receives until exactly `size` bytes have arrived (or the peer closes / the timeout passes).
    Reply readBytes(std::size_t size, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // send(line + "\n") and readReply().text without its line feed; throws when no complete reply.
    std::string query(std::string_view line, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // True when the peer closes within the timeout (data still arriving is read and dropped).
    bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // True when any byte (or the close) arrives within the timeout. Used to check that nothing comes.
    bool readableWithin(std::chrono::milliseconds timeout);

private:
    Reply receive(std::size_t wanted, bool untilLineFeed, std::chrono::milliseconds timeout);

    int m_fd = -1;
};

}  // namespace simsupport

#endif
