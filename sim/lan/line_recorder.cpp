/*
 * Writes each received line to an append-mode file, standard error, or both, under one mutex, so
 * lines from concurrent callers never interleave. Without a file, ok() stays true.
 */
#include "lan/line_recorder.h"

#include <iostream>

namespace sim {

LineRecorder::LineRecorder(const std::string& path, bool logToStderr) : m_toFile(!path.empty()), m_toStderr(logToStderr)
{
    if (m_toFile) {
        // Binary append keeps any existing content and writes the bytes as they are.
        m_file.open(path, std::ios::binary | std::ios::app);
        m_ok = m_file.is_open();
    }
}

void LineRecorder::record(std::string_view line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_toFile) {
        m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_file.put('\n');
        m_file.flush();
    }
    if (m_toStderr) {
        std::cerr << "received: ";
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cerr << std::endl;
    }
}

}  // namespace sim
