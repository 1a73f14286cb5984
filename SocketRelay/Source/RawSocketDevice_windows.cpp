// Raw-Ethernet endpoint on Windows: a handle to the NDIS packet driver bound
// to one adapter, the adapter choice through the IP helper and its ARP table.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PacketDriver.h"
#include "RawFrame.h"
#include "RawSocketDevice.h"
#include "TcpBaseClient.h"

namespace {

// Device path of the packet driver; it is opened once per adapter and the handle is shared through
// g_AdapterTable.
constexpr char kDriverDevice[] = "\\\\.\\Zeradeduzuvo";
// First buffer size offered to GetAdaptersInfo; on ERROR_BUFFER_OVERFLOW the call reports the size
// it needs and ChooseAdapter retries once with that size.
constexpr ULONG kFirstAdapterBuffer = 648;
// Values m_SockFd takes on Windows; IsOpen in the header tests against -1, so the open marker must
// differ from it.
constexpr int kOpenMarker = 0;
constexpr int kClosedMarker = -1;
constexpr std::size_t kCachedThreadEvents = 3;  // per endpoint; further threads get an event per request

// Adapter name -> the one driver handle all endpoints on that adapter share.
struct SharedHandle {
    // Closed only by the Close that drops openCount below 1, never by an individual endpoint's
    // Platform.
    HANDLE device;
    // Number of open endpoints using this handle.
    int openCount;
};
// Guards g_AdapterTable; Open and Close take it only while already holding the endpoint's own
// lock, so the two locks are always taken in the same order.
std::mutex g_AdapterTableLock;
std::map<std::string, SharedHandle> g_AdapterTable;

// Win32 message text for an error code, cut at the first line break so it fits in one printf line;
// one byte is kept spare for the terminator.
std::string SystemText(DWORD error)
{
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text - 1, nullptr);
    text[std::strcspn(text, "\r\n")] = '\0';
    return text;
}

// The Win32 side of the driver table.
HANDLE SystemOpen(const char* path)
{
    // No sharing, and overlapped mode, so every request below carries an OVERLAPPED and waits on
    // its event.
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}
BOOL SystemControl(HANDLE device, DWORD code, const void* input, DWORD inputBytes, OVERLAPPED* overlapped)
{
    return DeviceIoControl(device, code, const_cast<void*>(input), inputBytes, nullptr, 0, nullptr, overlapped);
}
BOOL SystemRead(HANDLE device, void* buffer, DWORD bytes, OVERLAPPED* overlapped)
{
    return ReadFile(device, buffer, bytes, nullptr, overlapped);
}
BOOL SystemWrite(HANDLE device, const void* buffer, DWORD bytes, OVERLAPPED* overlapped)
{
    return WriteFile(device, buffer, bytes, nullptr, overlapped);
}
BOOL SystemResult(HANDLE device, OVERLAPPED* overlapped, DWORD* bytes)
{
    // TRUE blocks until the request has ended, which Finish relies on after cancelling.
    return GetOverlappedResult(device, overlapped, bytes, TRUE);
}
BOOL SystemCancel(HANDLE device)
{
    return CancelIo(device);
}
BOOL SystemClose(HANDLE device)
{
    return CloseHandle(device);
}

// The initialisers fill the Calls fields by position; later code reads them as open, control,
// read, write, result, cancel and close.
const packetdriver::Calls kSystemCalls{SystemOpen,   SystemControl, SystemRead, SystemWrite,
                                       SystemResult, SystemCancel,  SystemClose};
// Every request reads the driver calls through this pointer, so Install changes them for all
// endpoints at once.
const packetdriver::Calls* g_Calls = &kSystemCalls;

// Each byte becomes the wide character of the same value, the form in which kBindAdapter receives
// the adapter name.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return wide;
}

// The device path FindAdapterFor returns and the adapter's MAC address, which NdisOpenClient uses
// as the source address.
struct AdapterChoice {
    std::string name;
    unsigned char mac[rawframe::kMacSize];
};

// Adapter i (index >= 0), or with a negative index the one on the host's
// subnet, or the only adapter there is.
bool ChooseAdapter(long dstIpAddr, int index, AdapterChoice& choice)
{
    ULONG size = kFirstAdapterBuffer;
    std::vector<unsigned char> buffer(size);
    DWORD status = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (status == ERROR_BUFFER_OVERFLOW) {
        try {
            buffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            std::printf("Error allocating memory needed to call GetAdaptersinfo\n");
            return false;
        }
        status = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
        if (status != NO_ERROR) {
            std::printf("GetAdaptersInfo failed with error: %d\n", static_cast<int>(status));
            return false;
        }
    }
    if (status != NO_ERROR)
        return false;
    const IP_ADAPTER_INFO* first = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
    // With a negative index and a single adapter, that adapter is chosen even when its subnet does
    // not match.
    const bool onlyOne = first->Next == nullptr;
    int i = 0;
    // i counts every adapter in the list, whatever its address, so index 0 is the first entry
    // GetAdaptersInfo returns.
    for (const IP_ADAPTER_INFO* adapter = first; adapter; adapter = adapter->Next, ++i) {
        in_addr address{};
        in_addr mask{};
        // Only each adapter's first IP address is compared; a string inet_pton cannot parse leaves
        // the zero value, and a zero mask never counts as a subnet match.
        inet_pton(AF_INET, adapter->IpAddressList.IpAddress.String, &address);
        inet_pton(AF_INET, adapter->IpAddressList.IpMask.String, &mask);
        const uint32_t destination = static_cast<uint32_t>(dstIpAddr);
        const bool byIndex = index >= 0 && index == i;
        const bool bySubnet =
            index < 0 && mask.s_addr != 0 && (mask.s_addr & address.s_addr) == (mask.s_addr & destination);
        if (!byIndex && !bySubnet && !(index < 0 && onlyOne))
            continue;
        choice.name = std::string("\\DEVICE\\") + adapter->AdapterName;
        std::memset(choice.mac, 0, sizeof choice.mac);
        // A shorter hardware address leaves the MAC all zero.
        if (adapter->AddressLength >= rawframe::kMacSize)
            std::memcpy(choice.mac, adapter->Address, rawframe::kMacSize);
        return true;
    }
    return false;
}

}  // namespace

namespace packetdriver {

const Calls& SystemCalls()
{
    return kSystemCalls;
}
const Calls& Current()
{
    return *g_Calls;
}
void Install(const Calls* calls)
{
    // A null table restores the Win32 calls.
    g_Calls = calls ? calls : &kSystemCalls;
}

}  // namespace packetdriver

// Windows state of one endpoint. The lock serialises the endpoint's own
// requests; the cancel event lets Close end a request another thread waits on.
struct CRawSocketDevice::Platform {
    std::mutex lock;
    // Manual reset, so it stays signalled from Close's SetEvent until Close holds the lock, waking
    // whichever request is running then; null if creation failed, which Open reports.
    HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A copy of the shared handle in g_AdapterTable.
    HANDLE device = INVALID_HANDLE_VALUE;
    std::string adapter;
    // Overlapped events of the first threads that call, kept for their next requests; a further
    // thread gets an event for one request only, so the cache stays bounded.
    std::map<DWORD, HANDLE> threadEvents;

    // Runs only from the endpoint's destructor, after Close has already closed and cleared the
    // cached events.
    ~Platform()
    {
        for (auto& entry : threadEvents)
            CloseHandle(entry.second);
        if (cancel)
            CloseHandle(cancel);
    }

    // The calling thread's event, reset; `temporary` is set when the caller must close it.
    HANDLE RequestEvent(bool& temporary)
    {
        temporary = false;
        const DWORD thread = GetCurrentThreadId();
        auto cached = threadEvents.find(thread);
        // A thread that is already cached reuses its event; any other thread gets a new
        // manual-reset event.
        HANDLE event = cached != threadEvents.end() ? cached->second : CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!event)
            return nullptr;
        // At most kCachedThreadEvents threads are cached; the fourth thread and every later one
        // gets a temporary event that Request closes after its request.
        if (cached == threadEvents.end()) {
            if (threadEvents.size() < kCachedThreadEvents)
                threadEvents.emplace(thread, event);
            else
                temporary = true;
        }
        // A reused manual-reset event may still be signalled from its last request.
        ResetEvent(event);
        return event;
    }

    // Waits for a started request: its end, the cancel event or the timeout
    // (0: no limit). 0, or the system error (995 cancelled, 1460 timed out).
    DWORD Finish(BOOL started, OVERLAPPED& overlapped, DWORD* bytes, unsigned timeoutMs)
    {
        const packetdriver::Calls& calls = packetdriver::Current();
        // TRUE means the request completed at once, so only its result is collected below.
        if (!started) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING)
                return error;
            HANDLE events[2] = {overlapped.hEvent, cancel};
            const DWORD woke = WaitForMultipleObjects(2, events, FALSE, timeoutMs == 0 ? INFINITE : timeoutMs);
            // The second object is the cancel event and the timeout maps to ERROR_TIMEOUT; the
            // request is cancelled and then waited for, because the OVERLAPPED and the caller's
            // buffer must outlive it.
            if (woke != WAIT_OBJECT_0) {
                calls.cancel(device);
                DWORD ignored = 0;
                calls.result(device, &overlapped, &ignored);  // the request is over before its buffer goes
                return woke == WAIT_OBJECT_0 + 1 ? ERROR_OPERATION_ABORTED : ERROR_TIMEOUT;
            }
        }
        DWORD done = 0;
        if (!calls.result(device, &overlapped, &done))
            return GetLastError();
        if (bytes)
            *bytes = done;
        return 0;
    }

    // One overlapped request on the driver handle, started by `start(overlapped)` and waited for
    // as Finish does.
    template <typename Start>
    DWORD Request(Start start, DWORD* bytes, unsigned timeoutMs)
    {
        OVERLAPPED overlapped{};
        bool temporary = false;
        overlapped.hEvent = RequestEvent(temporary);
        if (!overlapped.hEvent)
            return GetLastError();
        const BOOL started = start(overlapped);
        const DWORD result = Finish(started, overlapped, bytes, timeoutMs);
        if (temporary)
            CloseHandle(overlapped.hEvent);
        return result;
    }

    DWORD Control(DWORD code, const void* input, DWORD inputBytes)
    {
        const DWORD result = Request(
            [&](OVERLAPPED& overlapped) {
                return packetdriver::Current().control(device, code, input, inputBytes, &overlapped);
            },
            nullptr, 0);
        // A control code answered with ERROR_BUSY counts as done.
        return result == ERROR_BUSY ? 0 : result;
    }
};

// The Platform is created here, overriding the header's nullptr default; every method dereferences
// it without checking.
CRawSocketDevice::CRawSocketDevice()
    : m_DstAddr{}, m_SrcAddr{}, m_SockFd(kClosedMarker), m_pPlatform(new Platform), m_Socket_address{}
{
}

CRawSocketDevice::~CRawSocketDevice()
{
    Close();
    // Deleted after Close, which needs the lock, the cancel event and the cached events.
    delete m_pPlatform;
}

void CRawSocketDevice::SetDstAddr(const unsigned char* pAddr)
{
    if (pAddr)
        std::memcpy(m_DstAddr, pAddr, sizeof m_DstAddr);
}

void CRawSocketDevice::SetSrcAddr(const unsigned char* pAddr)
{
    if (pAddr)
        std::memcpy(m_SrcAddr, pAddr, sizeof m_SrcAddr);
}

int CRawSocketDevice::Open(const char* szAdapterName, const unsigned char* dstAddr)
{
    if (!szAdapterName)
        return 1;
    Platform& state = *m_pPlatform;
    // Return codes from here on are Win32 error codes rather than 1.
    if (!state.cancel)
        return ERROR_NO_SYSTEM_RESOURCES;
    std::lock_guard<std::mutex> guard(state.lock);
    // Opening an endpoint that is already open fails instead of rebinding it.
    if (m_SockFd == kOpenMarker)
        return ERROR_BUSY;
    SetDstAddr(dstAddr);
    std::lock_guard<std::mutex> table(g_AdapterTableLock);
    // An adapter another endpoint already opened reuses that handle and adds one to its count,
    // without binding again.
    auto shared = g_AdapterTable.find(szAdapterName);
    if (shared != g_AdapterTable.end()) {
        ++shared->second.openCount;
        state.device = shared->second.device;
        state.adapter = szAdapterName;
        m_SockFd = kOpenMarker;
        return 0;
    }
    const packetdriver::Calls& calls = packetdriver::Current();
    const HANDLE device = calls.open(kDriverDevice);
    if (device == INVALID_HANDLE_VALUE || !device)
        return static_cast<int>(GetLastError());
    state.device = device;
    // The driver must have finished its bindings before kBindAdapter can name an adapter.
    DWORD result = state.Control(packetdriver::kWaitForBindings, nullptr, 0);
    if (result == 0) {
        const std::wstring wide = Widen(szAdapterName);
        // Length in bytes of the UTF-16 name, without a terminator.
        result =
            state.Control(packetdriver::kBindAdapter, wide.data(), static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
    }
    if (result != 0) {
        // A handle that is bound to no adapter is of no use to anyone.
        std::printf("Error: cannot open Ndis driver: %u <%s>\n", static_cast<unsigned>(result),
                    SystemText(result).c_str());
        calls.close(device);
        state.device = INVALID_HANDLE_VALUE;
        return static_cast<int>(result);
    }
    // Only a handle that is bound successfully enters the table, with one user.
    g_AdapterTable[szAdapterName] = SharedHandle{device, 1};
    state.adapter = szAdapterName;
    m_SockFd = kOpenMarker;
    return 0;
}

void CRawSocketDevice::Close()
{
    Platform& state = *m_pPlatform;
    // Signalled before taking the lock so a Read or Write holding it is woken; Close then waits
    // for that request to end.
    if (state.cancel)
        SetEvent(state.cancel);
    std::lock_guard<std::mutex> guard(state.lock);
    if (m_SockFd == kOpenMarker) {
        std::lock_guard<std::mutex> table(g_AdapterTableLock);
        auto shared = g_AdapterTable.find(state.adapter);
        // The last endpoint on the adapter closes the shared handle and removes its entry, so a
        // later Open opens and binds it again.
        if (shared != g_AdapterTable.end() && --shared->second.openCount < 1) {
            packetdriver::Current().close(shared->second.device);
            g_AdapterTable.erase(shared);
        }
    }
    m_SockFd = kClosedMarker;
    state.device = INVALID_HANDLE_VALUE;
    state.adapter.clear();
    if (state.cancel)
        ResetEvent(state.cancel);
    // Cached thread events go with each Close; later requests cache threads afresh.
    for (auto& entry : state.threadEvents)
        CloseHandle(entry.second);
    state.threadEvents.clear();
}

int CRawSocketDevice::Read(void* lpBuffer, unsigned long nNumberOfBytesToRead, unsigned long* lpNumberOfBytesRead,
                           unsigned nTimeoutMs)
{
    if (!lpBuffer)
        return 1;
    Platform& state = *m_pPlatform;
    // The lock is held for the whole request, so a Write on this endpoint from another thread
    // waits until the Read ends.
    std::lock_guard<std::mutex> guard(state.lock);
    if (m_SockFd != kOpenMarker)
        return ERROR_INVALID_HANDLE;
    DWORD got = 0;
    const DWORD result = state.Request(
        [&](OVERLAPPED& overlapped) {
            return packetdriver::Current().read(state.device, lpBuffer, nNumberOfBytesToRead, &overlapped);
        },
        &got, nTimeoutMs);
    // The byte count is written only on success.
    if (result == 0 && lpNumberOfBytesRead)
        *lpNumberOfBytesRead = got;
    return static_cast<int>(result);
}

void CRawSocketDevice::DiscardPending()
{
    // The driver keeps no queue for us to drain without waiting; the receive
    // matches transaction numbers instead.
}

int CRawSocketDevice::Write(const void* lpBuffer, unsigned long nNumberOfBytesToWrite,
                            unsigned long* lpNumberOfBytesWritten)
{
    if (!lpBuffer)
        return 1;
    Platform& state = *m_pPlatform;
    std::lock_guard<std::mutex> guard(state.lock);
    if (m_SockFd != kOpenMarker)
        return ERROR_INVALID_HANDLE;
    DWORD sent = 0;
    const DWORD result = state.Request(
        [&](OVERLAPPED& overlapped) {
            return packetdriver::Current().write(state.device, lpBuffer, nNumberOfBytesToWrite, &overlapped);
        },
        &sent, 0);
    if (result == 0 && lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = sent;
    return static_cast<int>(result);
}

int FindAdapterFor(long i_DstIpAddr, int nAdapterIndex, char* o_szAdapterName)
{
    if (!o_szAdapterName)
        return 1;
    AdapterChoice choice;
    if (!ChooseAdapter(i_DstIpAddr, nAdapterIndex, choice))
        return 1;
    // snprintf truncates a name longer than kAdapterNameSize and always terminates it.
    std::snprintf(o_szAdapterName, kAdapterNameSize, "%s", choice.name.c_str());
    return 0;
}

int GetRemoteMacAddress(unsigned long RemoteIp, unsigned char* o_MacAddr)
{
    if (!o_MacAddr)
        return 1;
    ULONG size = 0;
    // The first call only learns the table size; anything but ERROR_INSUFFICIENT_BUFFER means
    // there is nothing to read.
    DWORD status = GetIpNetTable(nullptr, &size, FALSE);
    if (status != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return 1;
    std::vector<unsigned char> buffer(size, 0);
    MIB_IPNETTABLE* table = reinterpret_cast<MIB_IPNETTABLE*>(buffer.data());
    // If the table grew between the two calls, this call fails and its status is returned.
    status = GetIpNetTable(table, &size, FALSE);
    if (status != NO_ERROR)
        return static_cast<int>(status);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPNETROW& row = table->table[i];
        // The first row with this IP address and a full MAC address wins.
        if (row.dwAddr == static_cast<DWORD>(RemoteIp) && row.dwPhysAddrLen >= rawframe::kMacSize) {
            std::memcpy(o_MacAddr, row.bPhysAddr, rawframe::kMacSize);
            return 0;
        }
    }
    return 1;
}

int NdisOpenClient(const char* szHostname, CRawSocketDevice* pDev, int nAdapterIndex)
{
    if (!pDev)
        return 1;
    unsigned char destination[rawframe::kMacSize];
    std::memcpy(destination, rawframe::kBroadcastMac, sizeof destination);
    unsigned long address = 0;
    // With an index of 0 or more the host is not resolved; address stays 0 and only the index
    // decides the adapter.
    if (nAdapterIndex < 0) {
        address = GetIpAddressForHost(szHostname);
        if (address == 0)
            return 1;
    }
    AdapterChoice choice;
    if (!ChooseAdapter(static_cast<long>(address), nAdapterIndex, choice))
        return 1;
    // The host's MAC address must already be in the ARP cache, otherwise opening fails; the
    // broadcast destination is kept only for an explicit index.
    if (nAdapterIndex < 0 && GetRemoteMacAddress(address, destination) != 0)
        return 1;
    pDev->SetDstAddr(destination);
    const int opened = pDev->Open(choice.name.c_str(), destination);
    if (opened != 0)
        return opened;
    // Windows Open does not query the adapter, so the MAC address found by ChooseAdapter becomes
    // the source address here.
    pDev->SetSrcAddr(choice.mac);
    pDev->SetDstAddr(destination);
    return 0;
}
