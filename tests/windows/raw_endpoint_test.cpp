// The Windows raw endpoint against the tests' packet driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "RawSocketDevice.h"
#include "fake_packet_driver.h"
#include "process_handles.h"

namespace {

// The adapter is named in its device form. Open passes this name to the driver as a wide string.
constexpr char kAdapter[] = "\\DEVICE\\{02000000-0000-0000-0000-00000000A001}";
// 50 ms is ample for a frame that is already queued, and keeps the timeout case short.
constexpr unsigned kShortWaitMs = 50;
const unsigned char kInstrumentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};

using fakedriver::FakeDriver;

// Members are built in declaration order, so driver exists before installed refers to it. They are
// destroyed in reverse order, so the fake is uninstalled before the driver goes away.
class RawEndpoint : public ::testing::Test {
protected:
    FakeDriver driver;
    fakedriver::Installed installed{driver};
};

TEST_F(RawEndpoint, OpenWaitsForBindingsThenBindsTheAdapterByItsWideName)
{
    CRawSocketDevice endpoint;
    // Open issues two device control requests in a fixed order: first the wait for bindings, then
    // the bind. The bound name is sent without a terminator, and a second Open on the same
    // endpoint gives ERROR_BUSY.
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    EXPECT_TRUE(endpoint.IsOpen());
    ASSERT_EQ(driver.controlCodes.size(), 2u);
    EXPECT_EQ(driver.controlCodes[0], 0x12C810u);
    EXPECT_EQ(driver.controlCodes[1], 0x12C800u);
    EXPECT_EQ(driver.boundAdapter, std::wstring(kAdapter, kAdapter + std::strlen(kAdapter))) << "no terminator sent";
    EXPECT_EQ(endpoint.Open(kAdapter, kInstrumentMac), ERROR_BUSY) << "already open";
}

TEST_F(RawEndpoint, FramesGoOutWholeAndComeInWhole)
{
    CRawSocketDevice endpoint;
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    const std::string request(60, 'q');
    unsigned long sent = 0;
    // Write hands the frame to the driver as one whole write, and Read returns a queued frame
    // whole.
    ASSERT_EQ(endpoint.Write(request.data(), request.size(), &sent), 0);
    EXPECT_EQ(sent, request.size());
    ASSERT_EQ(driver.written.size(), 1u);
    EXPECT_EQ(driver.written[0], request);

    driver.Queue(std::string(64, 'r'));
    char frame[1024];
    unsigned long got = 0;
    ASSERT_EQ(endpoint.Read(frame, sizeof frame, &got, kShortWaitMs), 0);
    EXPECT_EQ(std::string(frame, got), std::string(64, 'r'));
}

TEST_F(RawEndpoint, ReadTimesOutWith1460AndClosedEndpointGives6)
{
    CRawSocketDevice endpoint;
    char frame[1024];
    unsigned long got = 0;
    // A closed endpoint answers both Read and Write with 6 without reaching the driver. Once open,
    // an empty queue ends the read with 1460 after kShortWaitMs.
    EXPECT_EQ(endpoint.Read(frame, sizeof frame, &got, kShortWaitMs), 6);
    EXPECT_EQ(endpoint.Write(frame, 10, &got), 6);
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    EXPECT_EQ(endpoint.Read(frame, sizeof frame, &got, kShortWaitMs), 1460);
    // A frame that arrives after the timeout is read by the next call, not lost into the old buffer.
    driver.Queue("late");
    ASSERT_EQ(endpoint.Read(frame, sizeof frame, &got, kShortWaitMs), 0);
    EXPECT_EQ(std::string(frame, got), "late");
}

TEST_F(RawEndpoint, CloseFromAnotherThreadEndsABlockedReadWith995)
{
    CRawSocketDevice endpoint;
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    int result = -1;
    std::thread reader([&] {
        char frame[1024];
        unsigned long got = 0;
        result = endpoint.Read(frame, sizeof frame, &got, 0);  // no limit
    });
    // Close only once the read is really waiting in the driver.
    for (;;) {
        // Closing before the read has been issued would exercise the closed-endpoint path instead
        // of cancelling a read that is in progress.
        if (driver.ReadIsWaiting())
            break;
        SwitchToThread();
    }
    // Close on this thread must cancel the pending read, so it returns 995, and the driver is
    // closed exactly once.
    endpoint.Close();
    reader.join();
    EXPECT_EQ(result, 995);
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(driver.closes, 1);
}

TEST_F(RawEndpoint, EndpointsOnOneAdapterShareOneHandle)
{
    CRawSocketDevice first;
    CRawSocketDevice second;
    ASSERT_EQ(first.Open(kAdapter, kInstrumentMac), 0);
    ASSERT_EQ(second.Open(kAdapter, kInstrumentMac), 0);
    // Endpoints on the same adapter share one driver handle. Only the last Close closes it, and a
    // later Open opens the driver again.
    EXPECT_EQ(driver.opens, 1);
    EXPECT_EQ(driver.controlCodes.size(), 2u) << "the second endpoint binds nothing again";
    first.Close();
    EXPECT_EQ(driver.closes, 0);
    unsigned long sent = 0;
    EXPECT_EQ(second.Write("frame", 5, &sent), 0) << "the other endpoint keeps working";
    second.Close();
    EXPECT_EQ(driver.closes, 1);
    // A fresh open after the last close opens the driver again.
    ASSERT_EQ(first.Open(kAdapter, kInstrumentMac), 0);
    EXPECT_EQ(driver.opens, 2);
}

// Each of the first three threads keeps its request event for its next requests; further threads
// get one for a single request, so an endpoint used by many threads holds at most three.
TEST_F(RawEndpoint, RequestEventsOfManyThreadsStayBounded)
{
    constexpr int kThreads = 12;
    constexpr DWORD kCachedEvents = 3;
    CRawSocketDevice endpoint;
    ASSERT_EQ(endpoint.Open(kAdapter, kInstrumentMac), 0);
    // The count is taken after Open, so only the request events added by the threads can show up
    // in it.
    const DWORD before = processhandles::Count();
    for (int i = 0; i < kThreads; ++i) {
        // Each thread is joined before the next one starts, giving twelve distinct threads that
        // each make two requests.
        std::thread([&] {
            unsigned long sent = 0;
            EXPECT_EQ(endpoint.Write("frame", 5, &sent), 0);
            EXPECT_EQ(endpoint.Write("again", 5, &sent), 0);
        }).join();
    }
    EXPECT_LE(processhandles::Count(), before + kCachedEvents);
    EXPECT_EQ(driver.written.size(), 2u * kThreads);
}

TEST(RawEndpointWithoutDriver, OpenReportsTheMissingDeviceAndStaysClosed)
{
    CRawSocketDevice endpoint;
    // This test has no fixture, so no fake driver is installed and Open reports
    // ERROR_FILE_NOT_FOUND. A null adapter name gives 1.
    EXPECT_EQ(endpoint.Open(kAdapter, kInstrumentMac), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(endpoint.Open(nullptr, kInstrumentMac), 1);
}

}  // namespace
