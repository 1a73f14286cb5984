// The Windows raw endpoint against a packet driver of the test's own, installed
// through the driver call table (wine has no packet driver).
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PacketDriver.h"
#include "RawSocketDevice.h"

namespace {

constexpr char kAdapter[] = "\\DEVICE\\{02000000-0000-0000-0000-00000000A001}";
constexpr unsigned kShortWaitMs = 50;
const unsigned char kInstrumentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};

// One driver: every handle it opened, the requests it saw, frames waiting to be
// read and at most one read waiting for a frame.
struct FakeDriver {
    std::mutex lock;
    int opens = 0;
    int closes = 0;
    std::vector<DWORD> controlCodes;
    std::wstring boundAdapter;
    std::vector<std::string> written;
    std::deque<std::string> queued;
    struct PendingRead {
        OVERLAPPED* overlapped = nullptr;
        void* buffer = nullptr;
        DWORD size = 0;
        bool aborted = false;
    } pending;
    std::vector<std::pair<OVERLAPPED*, DWORD>> finished;  // completed or aborted, with bytes or error

    void Queue(const std::string& frame)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pending.overlapped) {
            const DWORD bytes = static_cast<DWORD>(std::min<size_t>(frame.size(), pending.size));
            std::memcpy(pending.buffer, frame.data(), bytes);
            pending.overlapped->InternalHigh = bytes;
            pending.overlapped->Internal = 0;
            SetEvent(pending.overlapped->hEvent);
            pending = PendingRead{};
            return;
        }
        queued.push_back(frame);
    }
};

FakeDriver* g_Driver = nullptr;
HANDLE const kFakeHandle = reinterpret_cast<HANDLE>(0x4242);

HANDLE FakeOpen(const char*)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    ++g_Driver->opens;
    return kFakeHandle;
}

BOOL Done(OVERLAPPED* overlapped, DWORD bytes)
{
    overlapped->Internal = 0;
    overlapped->InternalHigh = bytes;
    return TRUE;
}

BOOL FakeControl(HANDLE, DWORD code, const void* input, DWORD inputBytes, OVERLAPPED* overlapped)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    g_Driver->controlCodes.push_back(code);
    if (code == packetdriver::kBindAdapter)
        g_Driver->boundAdapter.assign(static_cast<const wchar_t*>(input), inputBytes / sizeof(wchar_t));
    return Done(overlapped, 0);
}

BOOL FakeRead(HANDLE, void* buffer, DWORD bytes, OVERLAPPED* overlapped)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    if (!g_Driver->queued.empty()) {
        const std::string frame = g_Driver->queued.front();
        g_Driver->queued.pop_front();
        const DWORD size = static_cast<DWORD>(std::min<size_t>(frame.size(), bytes));
        std::memcpy(buffer, frame.data(), size);
        return Done(overlapped, size);
    }
    g_Driver->pending = FakeDriver::PendingRead{overlapped, buffer, bytes, false};
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL FakeWrite(HANDLE, const void* buffer, DWORD bytes, OVERLAPPED* overlapped)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    g_Driver->written.emplace_back(static_cast<const char*>(buffer), bytes);
    return Done(overlapped, bytes);
}

BOOL FakeResult(HANDLE, OVERLAPPED* overlapped, DWORD* bytes)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    if (overlapped->Internal != 0) {
        SetLastError(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}

BOOL FakeCancel(HANDLE)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    if (g_Driver->pending.overlapped) {
        g_Driver->pending.overlapped->Internal = ERROR_OPERATION_ABORTED;
        g_Driver->pending = FakeDriver::PendingRead{};
    }
    return TRUE;
}

BOOL FakeClose(HANDLE)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    ++g_Driver->closes;
    return TRUE;
}

const packetdriver::Calls kFakeCalls{FakeOpen, FakeControl, FakeRead, FakeWrite, FakeResult, FakeCancel, FakeClose};

class RawEndpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Driver = &driver;
        packetdriver::Install(&kFakeCalls);
    }
    void TearDown() override
    {
        packetdriver::Install(nullptr);
        g_Driver = nullptr;
    }
    FakeDriver driver;
};

TEST_F(RawEndpoint, OpenWaitsForBindingsThenBindsTheAdapterByItsWideName)
{
    CRawSocketDevice endpoint;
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
        {
            std::lock_guard<std::mutex> guard(driver.lock);
            if (driver.pending.overlapped)
                break;
        }
        SwitchToThread();
    }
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

TEST(RawEndpointWithoutDriver, OpenReportsTheMissingDeviceAndStaysClosed)
{
    CRawSocketDevice endpoint;
    EXPECT_EQ(endpoint.Open(kAdapter, kInstrumentMac), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(endpoint.Open(nullptr, kInstrumentMac), 1);
}

}  // namespace
