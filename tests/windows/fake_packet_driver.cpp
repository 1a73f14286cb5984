/*
 * Stands in for the packet driver's call table by sending each call to the FakeDriver that
 * Installed points g_Driver at. A read completes at once from the queued frames, or, when none is
 * queued, is parked as the one pending read until Queue fills it and sets its event. A write
 * records the frame, then passes echoes and the answer's reply through Queue, so a reply can
 * complete a parked read directly. Every function dereferences g_Driver, so Installed must be
 * alive while the library calls through the table.
 */
#include "fake_packet_driver.h"

#include <algorithm>
#include <cstring>

namespace fakedriver {

namespace {

FakeDriver* g_Driver = nullptr;
// Every open returns this one handle, and the functions ignore the handle they are given.
HANDLE const kFakeHandle = reinterpret_cast<HANDLE>(0x4242);

// Completes an overlapped call at once: Internal 0 marks success and InternalHigh holds the count
// that FakeResult reports later.
BOOL Done(OVERLAPPED* overlapped, DWORD bytes)
{
    overlapped->Internal = 0;
    overlapped->InternalHigh = bytes;
    return TRUE;
}

HANDLE FakeOpen(const char*)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    ++g_Driver->opens;
    return kFakeHandle;
}

BOOL FakeControl(HANDLE, DWORD code, const void* input, DWORD inputBytes, OVERLAPPED* overlapped)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    g_Driver->controlCodes.push_back(code);
    // The bind input is read as wide characters; 13 input bytes give 6 characters and drop the odd
    // byte.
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
        // A frame longer than the buffer is cut to fit and its rest is lost: 1500 bytes into a
        // 1000-byte buffer give 1000.
        const DWORD size = static_cast<DWORD>(std::min<size_t>(frame.size(), bytes));
        std::memcpy(buffer, frame.data(), size);
        return Done(overlapped, size);
    }
    // Only one read is held here; it completes later when Queue copies a frame and sets the
    // overlapped event.
    g_Driver->pending = FakeDriver::PendingRead{overlapped, buffer, bytes};
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL FakeWrite(HANDLE, const void* buffer, DWORD bytes, OVERLAPPED* overlapped)
{
    const std::string frame(static_cast<const char*>(buffer), bytes);
    // echoes is copied under the lock and used after it, because Queue takes the same
    // non-recursive mutex itself.
    unsigned echoes = 0;
    {
        std::lock_guard<std::mutex> guard(g_Driver->lock);
        g_Driver->written.push_back(frame);
        echoes = g_Driver->echoes;
    }
    for (unsigned i = 0; i < echoes; ++i)
        g_Driver->Queue(frame);
    // answer runs outside the lock, so it may call Queue without deadlocking.
    if (g_Driver->answer) {
        if (const std::optional<std::string> reply = g_Driver->answer(frame))
            g_Driver->Queue(*reply);
    }
    return Done(overlapped, bytes);
}

BOOL FakeResult(HANDLE, OVERLAPPED* overlapped, DWORD* bytes)
{
    std::lock_guard<std::mutex> guard(g_Driver->lock);
    // A nonzero Internal, as FakeCancel sets, becomes the last error and a failed result.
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
    // With no read waiting, cancelling changes nothing and still succeeds.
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

}  // namespace

void FakeDriver::Queue(const std::string& frame)
{
    std::lock_guard<std::mutex> guard(lock);
    // A parked read gets the frame directly, cut to its buffer as in FakeRead, and its event is
    // set so the library's wait ends.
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

bool FakeDriver::ReadIsWaiting()
{
    std::lock_guard<std::mutex> guard(lock);
    return pending.overlapped != nullptr;
}

int FakeDriver::OpenHandles()
{
    std::lock_guard<std::mutex> guard(lock);
    // Counts calls, not distinct handles, since every open returns the same handle.
    return opens - closes;
}

Installed::Installed(FakeDriver& driver)
{
    // g_Driver is set before the table is installed, and the destructor undoes both in reverse
    // order, so no call through the table finds it null.
    g_Driver = &driver;
    packetdriver::Install(&kFakeCalls);
}

Installed::~Installed()
{
    packetdriver::Install(nullptr);
    g_Driver = nullptr;
}

}  // namespace fakedriver
