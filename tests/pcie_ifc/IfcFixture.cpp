/*
 * Reads back, through the simpcie control calls, what each simulated node's instrument has
 * received, and tears the fixture down. Each reader makes a 65536-byte buffer, gets a record count
 * or a single text from the control, and keeps only records whose returned length is non-negative.
 * AwaitNeighborText polls NeighborText until it returns something. TearDown destroys the interface
 * first, then checks every node from 0 to kNodeCount - 1.
 */
#include "IfcFixture.h"

#include "wait_until.h"

namespace ifctest {

namespace {
constexpr std::size_t kRecordBufferSize = 1 << 16;
}  // namespace

std::vector<std::string> Lines(int node)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(kRecordBufferSize);
    const int count = simpcie_line_count(node);
    for (int i = 0; i < count; ++i) {
        const int n = simpcie_line(node, i, buffer.data(), buffer.size());
        // A negative length skips that record, so the vector can hold fewer entries than the count
        // reported.
        if (n >= 0) {
            lines.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    return lines;
}

std::vector<std::string> OutOfBandTexts(int node)
{
    std::vector<std::string> texts;
    std::vector<char> buffer(kRecordBufferSize);
    const int count = simpcie_oob_count(node);
    for (int i = 0; i < count; ++i) {
        const int n = simpcie_oob_text(node, i, buffer.data(), buffer.size());
        if (n >= 0) {
            texts.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    return texts;
}

std::string NeighborText(int node)
{
    std::vector<char> buffer(kRecordBufferSize);
    const int n = simpcie_neighbour_text(node, buffer.data(), buffer.size());
    // A failed read and an instrument that got no list both give an empty string.
    return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string AwaitNeighborText(int node)
{
    std::string text;
    // The result of waitUntil is ignored: on timeout the last read, which is empty, is returned.
    testsupport::waitUntil([&] {
        text = NeighborText(node);
        return !text.empty();
    });
    return text;
}

int CountLines(int node, const std::string& line)
{
    int count = 0;
    for (const std::string& received : Lines(node)) {
        // Only whole lines that match exactly are counted.
        count += received == line ? 1 : 0;
    }
    return count;
}

void IfcTest::Configure(const char* configuration)
{
    // Zeroed so the streamed message is an empty string when the call writes no text.
    char error[256] = {};
    ASSERT_EQ(simpcie_configure(configuration, error, sizeof error), 0) << error;
}

void IfcTest::TearDown()
{
    // Reset first so the interface's destructor closes and unmaps the nodes before they are
    // checked.
    m_ifc.reset();
    // Destroying the interface leaves nothing open and nothing mapped.
    for (int node = 0; node < kNodeCount; ++node) {
        EXPECT_NE(simpcie_is_open(node), 1) << "node " << node;
        EXPECT_LE(simpcie_mapping_count(node), 0) << "node " << node;
    }
}

}  // namespace ifctest
