// Sessions of the LAN library on the test hosts, for the network tests.
#ifndef TESTS_LAN_FAST_NET_SUPPORT_H
#define TESTS_LAN_FAST_NET_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "socketrelay.h"
#include "test_hosts.h"

namespace lanfast {

constexpr unsigned kNelFrequency = 1;  // Real64 at block offset 8
constexpr unsigned kNelLevel = 2;      // Real64 at block offset 16
constexpr unsigned kNelRfState = 3;    // Int32 at block offset 24
constexpr int kControlSynchronous = 1;
constexpr int kControlAsynchronous = 2;

// One LAN session, closed when it goes.
class LanSession {
public:
    explicit LanSession(const testhosts::Host& host)
    {
        const std::string resource = testhosts::TestHosts::Resource(host);
        status_ = scOpen(SOCKETRELAY_RM_HANDLE, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi_);
    }
    ~LanSession()
    {
        if (status_ == VI_SUCCESS)
            scClose(vi_);
    }
    LanSession(const LanSession&) = delete;
    LanSession& operator=(const LanSession&) = delete;

    ViStatus openStatus() const { return status_; }
    ViSession vi() const { return vi_; }

    bool registerChannel() const
    {
        ViUInt32 value = 99;
        EXPECT_EQ(scGetAttribute(vi_, RELAY_ATTR_REG_CHANNEL, &value), VI_SUCCESS);
        return value == 1;
    }
    void setTimeout(unsigned ms) const { EXPECT_EQ(scSetAttribute(vi_, VI_ATTR_TMO_VALUE, ms), VI_SUCCESS); }

    // One SCPI exchange over the message channel; the reply without its line feed.
    std::string query(const std::string& command) const
    {
        const std::string line = command + "\n";
        EXPECT_EQ(scWrite(vi_, reinterpret_cast<ViBuf>(const_cast<char*>(line.data())),
                          static_cast<ViUInt32>(line.size()), nullptr),
                  VI_SUCCESS);
        char reply[256] = {};
        ViUInt32 count = 0;
        EXPECT_GE(scRead(vi_, reinterpret_cast<ViPBuf>(reply), sizeof reply - 1, &count), VI_SUCCESS) << command;
        std::string text(reply, count);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    double queryNumber(const std::string& command) const { return std::strtod(query(command).c_str(), nullptr); }

private:
    ViSession vi_ = 0;
    ViStatus status_ = VI_ERROR_SYSTEM_ERROR;
};

// Fixture base: skips outside the test hosts.
class TestHostsTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TEST_HOSTS(hosts_); }
    const testhosts::Host& host(const std::string& name) const { return hosts_->Find(name); }
    std::string record(const std::string& name) const { return hosts_->Path(name + ".frames"); }

    const testhosts::TestHosts* hosts_ = nullptr;
};

template <class T>
std::vector<uint8_t> BytesOf(T value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

}  // namespace lanfast

#endif
