// Session record and process-wide session table, one set per library: each
// library instantiates the template with its own client type, and both build
// with hidden visibility, so two libraries in one process never share a table.
#ifndef CORE_VIRTUAL_INSTRUMENT_H
#define CORE_VIRTUAL_INSTRUMENT_H

#include <cstdint>
#include <memory>
#include <new>

namespace relaycore {

constexpr int kMaxSessions = 100;
constexpr uint32_t kDefaultBufferSize = 1000;
constexpr uint32_t kDefaultWriteBufferOperation = 2;

// ClearCachesOnRemove: whether RemoveSession also forgets the slot's
// fast-capability masks (the PCIe library does, the LAN library does not).
template <class Client, bool ClearCachesOnRemove>
class CVirtualInstrumentT {
public:
    explicit CVirtualInstrumentT(Client* client)
        : m_pClient(client),
          m_nReadBufferSize(kDefaultBufferSize),
          m_nWriteBufferSize(kDefaultBufferSize),
          m_ReadBuffer(new unsigned char[kDefaultBufferSize]),
          m_WriteBuffer(new char[kDefaultBufferSize]),
          m_UserData(0),
          m_WriteBufferOperation(kDefaultWriteBufferOperation)
    {
    }

    CVirtualInstrumentT(const CVirtualInstrumentT&) = delete;
    CVirtualInstrumentT& operator=(const CVirtualInstrumentT&) = delete;
    // The client goes first (closing its channels), then the buffers.
    ~CVirtualInstrumentT() { m_pClient.reset(); }

    // Contents are not carried over. The new buffer is allocated before the old
    // one goes, so a failed allocation keeps the session usable (returns false).
    bool ResizeReadBuffer(uint32_t size) { return Replace(m_ReadBuffer, m_nReadBufferSize, size); }
    bool ResizeWriteBuffer(uint32_t size) { return Replace(m_WriteBuffer, m_nWriteBufferSize, size); }

    static void Init()
    {
        for (int i = 0; i < kMaxSessions; ++i) {
            Sessions[i] = nullptr;
            FastCommandBitMask[i] = 0;
            FastQueryBitMask[i] = 0;
        }
        bInitialized = true;
    }

    // Lowest free slot, or -1 when the table is full.
    static int AddSession(CVirtualInstrumentT* session)
    {
        if (!bInitialized)
            Init();
        for (int i = 0; i < kMaxSessions; ++i) {
            if (!Sessions[i]) {
                Sessions[i] = session;
                return i;
            }
        }
        return -1;
    }

    static CVirtualInstrumentT* GetSession(int64_t handle) { return InRange(handle) ? Sessions[handle] : nullptr; }

    static void RemoveSession(int64_t handle)
    {
        if (!InRange(handle))
            return;
        Sessions[handle] = nullptr;
        if (ClearCachesOnRemove) {
            FastCommandBitMask[handle] = 0;
            FastQueryBitMask[handle] = 0;
        }
    }

    static uint32_t GetFastCommandBitmask(int64_t handle) { return InRange(handle) ? FastCommandBitMask[handle] : 0; }
    static uint32_t GetFastQueryBitmask(int64_t handle) { return InRange(handle) ? FastQueryBitMask[handle] : 0; }
    static void SetFastCommandBitmask(int64_t handle, uint32_t mask)
    {
        if (InRange(handle))
            FastCommandBitMask[handle] = mask;
    }
    static void SetFastQueryBitmask(int64_t handle, uint32_t mask)
    {
        if (InRange(handle))
            FastQueryBitMask[handle] = mask;
    }

    std::unique_ptr<Client> m_pClient;
    uint32_t m_nReadBufferSize;
    uint32_t m_nWriteBufferSize;
    std::unique_ptr<unsigned char[]> m_ReadBuffer;
    std::unique_ptr<char[]> m_WriteBuffer;
    uint32_t m_UserData;
    uint32_t m_WriteBufferOperation;

    static CVirtualInstrumentT* Sessions[kMaxSessions];
    static uint32_t FastCommandBitMask[kMaxSessions];
    static uint32_t FastQueryBitMask[kMaxSessions];
    static bool bInitialized;

private:
    template <class T>
    static bool Replace(std::unique_ptr<T[]>& buffer, uint32_t& storedSize, uint32_t size)
    {
        std::unique_ptr<T[]> fresh(new (std::nothrow) T[size]);
        if (!fresh)
            return false;
        buffer = std::move(fresh);
        storedSize = size;
        return true;
    }

    static bool InRange(int64_t handle) { return handle >= 0 && handle < kMaxSessions; }
};

template <class C, bool R>
CVirtualInstrumentT<C, R>* CVirtualInstrumentT<C, R>::Sessions[kMaxSessions];
template <class C, bool R>
uint32_t CVirtualInstrumentT<C, R>::FastCommandBitMask[kMaxSessions];
template <class C, bool R>
uint32_t CVirtualInstrumentT<C, R>::FastQueryBitMask[kMaxSessions];
template <class C, bool R>
bool CVirtualInstrumentT<C, R>::bInitialized;

}  // namespace relaycore

#endif
