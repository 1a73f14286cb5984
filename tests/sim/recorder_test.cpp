// The simulator's record files: exactly the bytes recorded, one line feed per line, appended.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "lan/frame_recorder.h"
#include "lan/line_recorder.h"

namespace {

// Each test gets its own path in the temp directory, made from the test name and a random number.
// The destructor removes the file and ignores any error.
class RecordFile : public ::testing::Test {
protected:
    RecordFile()
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = std::filesystem::temp_directory_path() /
                 ("sim_record_" + name + "_" + std::to_string(std::random_device{}()));
    }
    ~RecordFile() override
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }

    std::string Contents() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Preset writes text before a recorder opens the file. The tests then expect it to still be at
    // the front of the file.
    void Preset(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }

    std::filesystem::path m_path;
};

// A frame is written as a direction mark ("<" for true, ">" for false), a space, lower-case hex of
// every byte, and one line feed. Carriage return and NUL bytes get no special treatment.
TEST_F(RecordFile, FramesAreHexLinesEndedByALineFeedOnly)
{
    Preset("kept\n");
    {
        sim::FrameRecorder recorder(m_path.string());
        ASSERT_TRUE(recorder.ok());
        const std::uint8_t frame[] = {0x0A, 0x0D, 0x00, 0xFF, 0x1A};
        recorder.record(true, frame, sizeof frame);
        recorder.record(false, frame, 1);
    }
    EXPECT_EQ(Contents(), "kept\n< 0a0d00ff1a\n> 0a\n");
}

// The length-taking string constructors keep the embedded NUL. Each line is written unchanged with
// a single line feed after it, and an empty line becomes a bare line feed.
TEST_F(RecordFile, LinesAreKeptByteForByteEndedByALineFeedOnly)
{
    Preset("kept\n");
    {
        sim::LineRecorder recorder(m_path.string(), false);
        ASSERT_TRUE(recorder.ok());
        recorder.record(std::string("FREQ 1e9\r", 9));
        recorder.record(std::string("a\0b", 3));
        recorder.record("");
    }
    EXPECT_EQ(Contents(), std::string("kept\nFREQ 1e9\r\na\0b\n\n", 20));
}

// m_path itself is never created, so a file under m_path/missing cannot be opened. Both recorders
// must report this through ok().
TEST_F(RecordFile, UnwritablePathIsReported)
{
    const std::string inMissingDirectory = (m_path / "missing" / "file").string();
    EXPECT_FALSE(sim::FrameRecorder(inMissingDirectory).ok());
    EXPECT_FALSE(sim::LineRecorder(inMissingDirectory, false).ok());
}

}  // namespace
