#include "pcie/message_assembler.h"

namespace simpcie {

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
}  // namespace

void MessageAssembler::append(char c)
{
    if (m_overrun)
        return;
    if (m_line.size() >= m_maxLineBytes) {
        m_overrun = true;
        m_line.clear();
        m_line.shrink_to_fit();
        return;
    }
    m_line.push_back(c);
}

void MessageAssembler::endLine(std::vector<Line>& lines)
{
    Line line;
    line.overrun = m_overrun;
    if (!m_overrun)
        line.bytes.swap(m_line);
    m_line.clear();
    m_overrun = false;
    m_state = State::Text;
    lines.push_back(std::move(line));
}

std::vector<MessageAssembler::Line> MessageAssembler::feed(std::string_view bytes)
{
    std::vector<Line> lines;
    for (const char c : bytes) {
        switch (m_state) {
        case State::BlockData:
            append(c);
            if (--m_blockLength == 0)
                m_state = State::Text;
            continue;
        case State::Hash:
            if (c >= '1' && c <= '9') {
                append(c);
                m_lengthDigits = static_cast<std::size_t>(c - '0');
                m_blockLength = 0;
                m_state = State::BlockLength;
                continue;
            }
            m_state = State::Text;  // "#H1F", "#0...": not a definite-length block
            break;
        case State::BlockLength:
            if (isDigit(c)) {
                append(c);
                m_blockLength = m_blockLength * 10 + static_cast<std::size_t>(c - '0');
                if (--m_lengthDigits == 0) {
                    // A block that cannot fit a line is not followed byte by byte: the line is
                    // lost anyway, and the next line feed ends it.
                    if (m_blockLength == 0 || m_blockLength > m_maxLineBytes) {
                        m_overrun = m_overrun || m_blockLength > m_maxLineBytes;
                        m_state = State::Text;
                    } else {
                        m_state = State::BlockData;
                    }
                }
                continue;
            }
            m_state = State::Text;
            break;
        case State::Quoted:
            if (c == '\n')
                break;  // a line feed ends the message, open string or not
            append(c);
            if (c == m_quote)
                m_state = State::Text;
            continue;
        case State::Text:
            break;
        }
        // Text state (also a character handed back by an unfinished block header).
        if (c == '\n') {
            endLine(lines);
        } else {
            append(c);
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '#') {
                m_state = State::Hash;
            }
        }
    }
    return lines;
}

}  // namespace simpcie
