// Keeps the received lines for tests: appended to a file and/or printed on standard error.
#ifndef SIM_LINE_RECORDER_H
#define SIM_LINE_RECORDER_H

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace sim {

class LineRecorder {
public:
    // An empty path records to no file. Check ok() after construction.
    LineRecorder(const std::string& path, bool logToStderr);

    bool ok() const { return m_ok; }

    // Writes the line and a line feed, flushed, so a reader sees it once this returns.
    void record(std::string_view line);

private:
    std::mutex m_mutex;
    std::ofstream m_file;
    bool m_toFile;
    bool m_toStderr;
    bool m_ok = true;
};

}  // namespace sim

#endif
