// Keeps the raw frames for tests: one line per frame, "<" for a frame
// received and ">" for one sent, then the whole frame in hex.
#ifndef SIM_FRAME_RECORDER_H
#define SIM_FRAME_RECORDER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace sim {

class FrameRecorder {
public:
    // Appends to the file, so a reader may empty it at any time.
    explicit FrameRecorder(const std::string& path);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    bool ok() const { return m_file != nullptr; }
    // Written and flushed as one line, so a reader sees it whole once this returns.
    void record(bool received, const std::uint8_t* frame, std::size_t length);

private:
    std::mutex m_mutex;
    std::FILE* m_file;
};

}  // namespace sim

#endif
