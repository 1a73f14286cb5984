// Cuts the bytes the host writes to a node into lines. A definite-length block ("#<n><length>
// <bytes>") is taken raw, so a line feed or quote inside its bytes neither ends the line nor opens a
// string.
#ifndef SIMPCIE_MESSAGE_ASSEMBLER_H
#define SIMPCIE_MESSAGE_ASSEMBLER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace simpcie {

// A line longer than this is dropped whole and reported as an input buffer overrun.
constexpr std::size_t kMaxLineBytes = 1024u * 1024u;

class MessageAssembler {
public:
    explicit MessageAssembler(std::size_t maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    struct Line {
        std::string bytes;     // without its line feed
        bool overrun = false;  // too long: bytes is empty
    };

    // Appends received bytes and returns every line they complete, in order.
    std::vector<Line> feed(std::string_view bytes);

private:
    enum class State { Text, Quoted, Hash, BlockLength, BlockData };

    void append(char c);
    void endLine(std::vector<Line>& lines);

    std::size_t m_maxLineBytes;
    std::string m_line;
    bool m_overrun = false;
    State m_state = State::Text;
    char m_quote = 0;
    std::size_t m_lengthDigits = 0;  // digits of the block length still to come
    std::size_t m_blockLength = 0;   // while reading digits: the length so far; then: bytes left
};

}  // namespace simpcie

#endif
