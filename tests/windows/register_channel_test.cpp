// The register client and discovery over the raw endpoint, with the tests' packet
// driver answering through a simulated instrument's register channel.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Discovery.h"
#include "RawSocketDevice.h"
#include "TcpRegClient.h"
#include "fake_packet_driver.h"
#include "lan/register_channel.h"
#include "model/instrument.h"
#include "model/instrument_identity.h"
#include "process_handles.h"
#include "relay_visa.h"

namespace {

constexpr char kAdapter[] = "\\DEVICE\\{02000000-0000-0000-0000-00000000A002}";
const unsigned char kInstrumentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
const unsigned char kHostMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr char kInstrumentAddress[] = "192.0.2.2";
constexpr unsigned kClientTimeoutMs = 2000;
constexpr int kOpenCloseRounds = 1000;
// Handles the process may gain over the rounds for good (wine's own lazily
// created objects), far below one per round.
constexpr DWORD kHandleSlack = 16;

// Register block of the upconverter: the mask word, then the frequency's double.
constexpr unsigned kFrequencyBit = 0x2;
constexpr unsigned kMaskOffset = 0;
constexpr unsigned kFrequencyOffset = 8;

constexpr size_t kPayloadSizeAt = 18;
constexpr size_t kPayloadAt = 20;

// The register client on an endpoint opened here rather than through the
// adapter search, which needs the real adapter list.
class RegClientOnEndpoint : public CTcpRegClient {
public:
    // Takes the endpoint over; the client closes and deletes it.
    explicit RegClientOnEndpoint(CRawSocketDevice* endpoint)
    {
        m_pRawSocketDevice = endpoint;
        m_Ifc_type = IFC_TYPE_RAW;
        setTimeoutValue(kClientTimeoutMs);
    }
};

class RegisterChannelOverDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.answer = [this](const std::string& frame) -> std::optional<std::string> {
            const std::optional<sim::RawReply> reply =
                channel.handleFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(), kInstrumentMac);
            if (!reply)
                return std::nullopt;
            return std::string(reply->frame.begin(), reply->frame.end());
        };
    }

    CRawSocketDevice* OpenEndpoint()
    {
        auto* endpoint = new CRawSocketDevice();
        if (endpoint->Open(kAdapter, kInstrumentMac) != 0) {
            delete endpoint;
            return nullptr;
        }
        endpoint->SetSrcAddr(kHostMac);
        return endpoint;
    }

    double InstrumentFrequency()
    {
        const std::optional<std::string> reply = instrument.executeLine(":FREQ?");
        return reply ? std::stod(*reply) : -1;
    }

    sim::Instrument instrument{sim::defaultIdentity(sim::InstrumentType::Nel)};
    sim::RegisterChannel channel{instrument, sim::RawChannelOptions{}, kInstrumentAddress};
    fakedriver::FakeDriver driver;
    fakedriver::Installed installed{driver};
};

ViStatus SetFrequency(CTcpRegClient& client, double hz)
{
    const unsigned mask = kFrequencyBit;
    char value[sizeof hz];
    std::memcpy(value, &hz, sizeof hz);
    if (client.SetReg(reinterpret_cast<const char*>(&mask), kMaskOffset, sizeof mask) != 0 ||
        client.SetReg(value, kFrequencyOffset, sizeof value) != 0)
        return VI_ERROR_INV_PARAMETER;
    return client.SendReg(true);
}

TEST_F(RegisterChannelOverDriver, FastFrequencyReachesTheInstrumentAndIsAcknowledged)
{
    CRawSocketDevice* endpoint = OpenEndpoint();
    ASSERT_NE(endpoint, nullptr);
    RegClientOnEndpoint client(endpoint);
    ASSERT_EQ(SetFrequency(client, 1.25e9), VI_SUCCESS) << "\"Ack\\n\" came back";
    EXPECT_EQ(InstrumentFrequency(), 1.25e9);
    ASSERT_EQ(SetFrequency(client, 3.5e9), VI_SUCCESS);
    EXPECT_EQ(InstrumentFrequency(), 3.5e9);
    EXPECT_EQ(driver.written.size(), 2u);
}

TEST_F(RegisterChannelOverDriver, NakFromTheInstrumentFailsTheSet)
{
    sim::RawChannelOptions options;
    options.nak = true;
    sim::RegisterChannel naking{instrument, options, kInstrumentAddress};
    driver.answer = [&](const std::string& frame) -> std::optional<std::string> {
        const auto reply =
            naking.handleFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(), kInstrumentMac);
        return reply ? std::optional<std::string>(std::string(reply->frame.begin(), reply->frame.end())) : std::nullopt;
    };
    CRawSocketDevice* endpoint = OpenEndpoint();
    ASSERT_NE(endpoint, nullptr);
    RegClientOnEndpoint client(endpoint);
    EXPECT_EQ(SetFrequency(client, 2e9), VI_ERROR_IO);
}

// The driver shows the host its own frames ('S') before the answer: up to ten
// are passed over; the one after the tenth is taken as it is and is no reply.
TEST_F(RegisterChannelOverDriver, OwnFramesBeforeTheAnswerArePassedOverUpToTen)
{
    const struct {
        unsigned echoes;
        ViStatus expected;
    } cases[] = {
        {0, VI_SUCCESS}, {1, VI_SUCCESS}, {9, VI_SUCCESS}, {10, VI_SUCCESS}, {11, VI_ERROR_IO}, {30, VI_ERROR_IO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("own frames before the answer: " + std::to_string(c.echoes));
        driver.echoes = c.echoes;
        CRawSocketDevice* endpoint = OpenEndpoint();
        ASSERT_NE(endpoint, nullptr);
        RegClientOnEndpoint client(endpoint);
        const double hz = 1e9 + c.echoes;
        EXPECT_EQ(SetFrequency(client, hz), c.expected);
        EXPECT_EQ(InstrumentFrequency(), hz) << "the set went out either way";
        std::lock_guard<std::mutex> guard(driver.lock);
        driver.queued.clear();
    }
}

// Each round opens the driver, exchanges a set and its Ack (the endpoint's cancel
// event and the thread's overlapped event) and closes everything again.
TEST_F(RegisterChannelOverDriver, ThousandOpensAndClosesLeaveNoHandleBehind)
{
    const DWORD before = processhandles::Count();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < kOpenCloseRounds; ++round) {
        {
            CRawSocketDevice* endpoint = OpenEndpoint();
            ASSERT_NE(endpoint, nullptr) << "round " << round;
            RegClientOnEndpoint client(endpoint);
            ASSERT_EQ(SetFrequency(client, 1e9 + round), VI_SUCCESS) << "round " << round;
        }
        ASSERT_EQ(driver.OpenHandles(), 0) << "round " << round;
    }
    const DWORD after = processhandles::Count();
    EXPECT_LE(after, before + kHandleSlack) << "before " << before << ", after " << after;
    std::printf("process handles before %lu, after %lu\n", static_cast<unsigned long>(before),
                static_cast<unsigned long>(after));
    EXPECT_EQ(driver.opens, kOpenCloseRounds);
}

TEST_F(RegisterChannelOverDriver, DiscoverySendsEnumerate0AndCollectsTheReply)
{
    CRawSocketDevice endpoint;
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    endpoint.SetSrcAddr(kHostMac);
    char entry[64] = "";
    char* entries[] = {entry};
    int capacity = 1;
    EXPECT_EQ(Enumerate(endpoint, entries, 0, &capacity), 1);
    EXPECT_STREQ(entry, kInstrumentAddress);

    ASSERT_EQ(driver.written.size(), 1u);
    const std::string& request = driver.written[0];
    ASSERT_EQ(request.size(), kPayloadAt + 10);
    EXPECT_EQ(request.substr(0, 6), std::string(6, '\xFF')) << "broadcast";
    EXPECT_EQ(request.substr(6, 6), std::string(reinterpret_cast<const char*>(kHostMac), 6));
    EXPECT_EQ(request.substr(12, 4), std::string("\x88\x8E\xAC"
                                                 "S",
                                                 4));
    EXPECT_EQ(request.substr(kPayloadSizeAt, 2), std::string("\x00\x0A", 2));
    EXPECT_EQ(request.substr(kPayloadAt), "Enumerate0") << "10 bytes, no terminator";
}

}  // namespace
