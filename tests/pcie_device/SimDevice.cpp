/*
 * Reads back what the simulated driver recorded for a node, and sets up and checks the device
 * fixture. SetUpDevice configures the driver, optionally moves the read position, then opens and
 * maps "/dev/pax0" and builds the device on those handles with the recorder as its host command
 * interface. TearDown destroys the device first, then requires that the node is closed and
 * unmapped.
 */
#include "SimDevice.h"

#include "PCIeDriverContract.h"

namespace devicetest {

namespace {
constexpr std::size_t kRecordBufferSize = 1 << 20;
constexpr const char* kNelNodePath = "/dev/pax0";
}  // namespace

std::vector<std::string> OutOfBandTexts(int node)
{
    std::vector<std::string> texts;
    std::vector<char> buffer(kRecordBufferSize);
    const int count = simpcie_oob_count(node);
    for (int i = 0; i < count; ++i) {
        const int n = simpcie_oob_text(node, i, buffer.data(), buffer.size());
        // A negative length skips that record, so the result may hold fewer texts than count.
        if (n >= 0) {
            texts.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    return texts;
}

std::vector<std::string> Lines(int node)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(kRecordBufferSize);
    const int count = simpcie_line_count(node);
    for (int i = 0; i < count; ++i) {
        const int n = simpcie_line(node, i, buffer.data(), buffer.size());
        if (n >= 0) {
            lines.emplace_back(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    return lines;
}

simpcie_stats Stats(int node)
{
    // Zero-initialised, so the result is defined even where the call fills nothing.
    struct simpcie_stats stats {};
    simpcie_get_stats(node, &stats);
    return stats;
}

void SimDeviceTest::SetUpDevice(const char* configuration, int readPosition)
{
    char error[256] = {};
    ASSERT_EQ(simpcie_configure(configuration, error, sizeof error), 0) << error;
    // The default of -1 leaves the read position as the configuration set it.
    if (readPosition >= 0) {
        ASSERT_EQ(simpcie_set_read_position(kNelNode, static_cast<unsigned>(readPosition)), 0);
    }
    ASSERT_TRUE(OpenDriverNode(kNelNodePath, Brantel::kPaxSharedPageOffset, Brantel::kPaxRegisterPageOffset, m_node));
    m_device = std::make_unique<Brantel::CHwPCIeClientDevice>(m_node.fd, m_node.shared, m_node.registerPage, kNelType,
                                                              kNelSerial, kNelNode, &m_recorder, true);
    ASSERT_TRUE(m_device->SetTransferBlockSize(kBlockSize));
}

void SimDeviceTest::TearDown()
{
    // Destroying the device first lets it close and unmap what it took over before the driver is
    // checked.
    m_device.reset();
    // Every test leaves the driver as it found it: nothing open, nothing mapped.
    EXPECT_NE(simpcie_is_open(kNelNode), 1);
    EXPECT_LE(simpcie_mapping_count(kNelNode), 0);
}

}  // namespace devicetest
