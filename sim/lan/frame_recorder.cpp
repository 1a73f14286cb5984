#include "lan/frame_recorder.h"

#include <string>

namespace sim {

// Binary, so that each line ends in a line feed alone on Windows too.
FrameRecorder::FrameRecorder(const std::string& path) : m_file(std::fopen(path.c_str(), "ab")) {}

FrameRecorder::~FrameRecorder()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void FrameRecorder::record(bool received, const std::uint8_t* frame, std::size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string line(received ? "< " : "> ");
    line.reserve(2 + 2 * length + 1);
    for (std::size_t i = 0; i < length; ++i) {
        line += kDigits[frame[i] >> 4];
        line += kDigits[frame[i] & 0x0F];
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr)
        return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}

}  // namespace sim
