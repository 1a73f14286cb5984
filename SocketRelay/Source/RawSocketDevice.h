// One raw-Ethernet endpoint bound to one network adapter.
#ifndef SOCKETRELAY_RAW_SOCKET_DEVICE_H
#define SOCKETRELAY_RAW_SOCKET_DEVICE_H

#include <cstddef>
#include <cstdint>

class CRawSocketDevice {
public:
    CRawSocketDevice();
    virtual ~CRawSocketDevice();
    CRawSocketDevice(const CRawSocketDevice&) = delete;
    CRawSocketDevice& operator=(const CRawSocketDevice&) = delete;

    // Binds to the named interface; 0 on success, 1 on failure. With a unicast
    // destination only that address's data frames to the host are received.
    int Open(const char* szAdapterName, const unsigned char* dstAddr);
    void Close();
    // 0 when a frame was read within the timeout (0 waits without limit).
    int Read(void* lpBuffer, unsigned long nNumberOfBytesToRead, unsigned long* lpNumberOfBytesRead,
             unsigned nTimeoutMs);
    int Write(const void* lpBuffer, unsigned long nNumberOfBytesToWrite, unsigned long* lpNumberOfBytesWritten);
    // Drops the frames already queued, without waiting.
    void DiscardPending();

    void SetDstAddr(const unsigned char* pAddr);
    void SetSrcAddr(const unsigned char* pAddr);
    const unsigned char* GetDstAddr() const { return m_DstAddr; }
    const unsigned char* GetSrcAddr() const { return m_SrcAddr; }
    bool IsOpen() const { return m_SockFd != -1; }

private:
    unsigned char m_DstAddr[6];
    unsigned char m_SrcAddr[6];
    // The packet socket on Linux; on Windows 0 while the endpoint is open.
    int m_SockFd;
    // What only one platform keeps (Windows: the driver handle, events, lock).
    struct Platform;
    Platform* m_pPlatform = nullptr;
    // The link-layer send address, kept opaque so this header stays OS-neutral.
    alignas(8) unsigned char m_Socket_address[32];
};

// Opens pDev towards the host: a negative index picks the adapter on the
// host's subnet and the host's MAC address from the ARP cache; an index of 0
// or more uses that adapter and the broadcast destination.
int NdisOpenClient(const char* szHostname, CRawSocketDevice* pDev, int nAdapterIndex);

// Room for an adapter name with its terminator: Linux names have at most 15
// characters, Windows ones are "\DEVICE\" and the adapter's GUID.
constexpr size_t kAdapterNameSize = 260;

// 0 and the adapter's name (o_szAdapterName holds kAdapterNameSize) when an
// adapter qualifies.
int FindAdapterFor(long i_DstIpAddr, int nAdapterIndex, char* o_szAdapterName);

// 0 with the 6-byte MAC address when the ARP cache holds the address.
int GetRemoteMacAddress(unsigned long RemoteIp, unsigned char* o_MacAddr);

#endif
