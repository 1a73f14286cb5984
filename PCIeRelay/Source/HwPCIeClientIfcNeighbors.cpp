// The driver interface's half that serves the instruments' host commands: the neighbour scan,
// linking and unlinking.
#include "HwPCIeClientIfc.h"

#include "DeviceNode.h"
#include "HwPCIeClientDevice.h"
#include "IdentificationReply.h"
#include "PCIeDriverContract.h"
#include "ScanText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Brantel {

namespace {

// Replies of the scan's queries are read into buffers of this size.
constexpr int kScanReplySize = 256;
constexpr const char* kIdentificationQuery = "*IDN?\n";
constexpr const char* kSymbolicNameQuery = "SNAM?\n";

// Copies at most size - 1 bytes and always terminates, so an overlong text is cut: 12 characters
// into the 10-byte type field keep 9. size must be at least 1.
void SetText(char* field, std::size_t size, const char* text, std::size_t length)
{
    const std::size_t kept = std::min(length, size - 1);
    std::memcpy(field, text, kept);
    field[kept] = '\0';
}

}  // namespace

// Holds the neighbour lock for the whole scan, so LinkDevices, UnlinkDevice and the getters wait
// until every instrument has been queried. The table is emptied before the closing check, so a
// scan made while closing leaves it empty.
int CHwPCIeClientIfc::Scan(IHwPCIeClientDevice* i_pOriginator, char** pszResponse)
{
    // Cleared before any return, so the caller sees either null or a fresh buffer.
    if (pszResponse != nullptr) {
        *pszResponse = nullptr;
    }
    // Null when the originator is null or is not a CHwPCIeClientDevice; then no slot is reserved
    // and every filed device is queried.
    CHwPCIeClientDevice* const originator = dynamic_cast<CHwPCIeClientDevice*>(i_pOriginator);

    std::lock_guard<std::mutex> lock(m_NeighborMutex);
    for (NeighborEntry& entry : m_Neighbors) {
        entry = NeighborEntry();
    }
    m_nNeighborCount = 0;
    if (m_bClosing) {
        return 0;
    }

    // The instrument that asks keeps a place in a full table, so that it can link afterwards.
    bool originatorPending = false;
    for (int type = 0; type < kTypeCount; ++type) {
        for (int i = 0; i < m_nAvailableDevices[type]; ++i) {
            originatorPending = originatorPending || m_Devices[type][i].get() == originator;
        }
    }

    char reply[kScanReplySize];
    for (int type = 0; type < kTypeCount; ++type) {
        for (int i = 0; i < m_nAvailableDevices[type]; ++i) {
            CHwPCIeClientDevice* const device = m_Devices[type][i].get();
            // Until the originator is placed, each other device must leave one slot free for it:
            // with MAXNEIGHBORS 12 and the originator filed last, the others fill at most 11
            // slots.
            const int reserved = originatorPending && device != originator ? 1 : 0;
            // A full table leaves the remaining instruments out.
            if (m_nNeighborCount + reserved >= MAXNEIGHBORS) {
                continue;
            }
            NeighborEntry& entry = m_Neighbors[m_nNeighborCount];
            // The originator is recorded without queries, with an empty symbolic name and no bond
            // bit.
            if (device == originator) {
                entry.nInstrumentType = static_cast<std::uint32_t>(type);
                SetText(entry.szTypeName, sizeof entry.szTypeName, devicenames[type], std::strlen(devicenames[type]));
                entry.pDevice = device;
                ++m_nNeighborCount;
                originatorPending = false;
                continue;
            }

            // The "*IDN?" reply only shows that the instrument answers; the "SNAM?" query
            // overwrites the buffer next.
            int received = device->Query(kIdentificationQuery, reply, kScanReplySize);
            if (received < 1) {
                std::printf("No reply to *idn?\n");
                continue;
            }

            received = device->Query(kSymbolicNameQuery, reply, kScanReplySize);
            if (received < 1) {
                std::printf("No reply to snam?\n");
                continue;
            }
            // Without its line feed.
            const std::size_t nameLength = strnlen(reply, static_cast<std::size_t>(received - 1));

            // Built in a local copy and written to the table only after the third reply, so a
            // device that fails that query leaves the slot empty for the next one.
            NeighborEntry scanned;
            scanned.nInstrumentType = static_cast<std::uint32_t>(type);
            SetText(scanned.szTypeName, sizeof scanned.szTypeName, devicenames[type], std::strlen(devicenames[type]));
            SetText(scanned.szSymbolicName, sizeof scanned.szSymbolicName, reply, nameLength);
            scanned.pDevice = device;

            received = device->Query(AttentionBitQuery(static_cast<unsigned>(type)), reply, kScanReplySize);
            if (received < 1) {
                std::printf("No reply to attention bit query\n");
                continue;
            }
            const std::size_t length = static_cast<std::size_t>(received);
            scanned.bBond = TakeBondBit(reply, length);
            if (scanned.bBond) {
                const std::string writeBack = AttentionBitWriteBack(static_cast<unsigned>(type), reply, length);
                device->SendMsg(writeBack.data(), static_cast<unsigned>(writeBack.size()));
            }
            entry = scanned;
            ++m_nNeighborCount;
        }
    }

    // The table is rebuilt even when no text is wanted; with no entries no buffer is allocated.
    if (m_nNeighborCount == 0 || pszResponse == nullptr) {
        return 0;
    }
    std::vector<ScanReplyItem> items;
    for (int i = 0; i < m_nNeighborCount; ++i) {
        const NeighborEntry& entry = m_Neighbors[i];
        // The originator is left out of its own reply, though it still counts in the table.
        if (entry.pDevice == originator) {
            continue;
        }
        items.push_back({entry.szTypeName, entry.szSymbolicName, entry.pDevice->GetSerialNumber(), entry.bBond});
    }
    const std::string text = BuildScanReply(items);
    // At least kScanReplyBytesPerEntry bytes for each table entry, originator included, even when
    // the text is shorter; the copy takes the terminator along.
    const std::size_t size =
        std::max(kScanReplyBytesPerEntry * static_cast<std::size_t>(m_nNeighborCount), text.size() + 1);
    char* const response = new char[size];
    std::memcpy(response, text.c_str(), text.size() + 1);
    *pszResponse = response;
    return 0;
}

// Master and slave are looked up by type and serial in the table as the last scan left it; because
// of the else, an entry matching both counts only as master, and with duplicates the last match
// wins.
int CHwPCIeClientIfc::LinkDevices(unsigned devicetypeMaster, int nSerialMaster, unsigned devicetypeSlave,
                                  int nSerialSlave)
{
    std::lock_guard<std::mutex> lock(m_NeighborMutex);
    if (m_bClosing) {
        return 1;
    }
    int master = -1;
    int slave = -1;
    for (int i = 0; i < m_nNeighborCount; ++i) {
        const NeighborEntry& entry = m_Neighbors[i];
        const int serial = entry.pDevice->GetSerialNumber();
        if (entry.nInstrumentType == devicetypeMaster && serial == nSerialMaster) {
            master = i;
        } else if (entry.nInstrumentType == devicetypeSlave && serial == nSerialSlave) {
            slave = i;
        }
    }
    if (master < 0 || slave < 0) {
        return 1;
    }
    CHwPCIeClientDevice* const slaveDevice = m_Neighbors[slave].pDevice;
    m_Neighbors[master].pSlave = slaveDevice;
    const int linked = DeviceNodeLink(m_Neighbors[master].pDevice->GetDriverHandle(), slaveDevice->GetMinor());
    if (linked < 0) {
        ReportSystemError(kDeviceNodeTraits.linkFailureText, -linked);
        return -1;
    }
    // Only the slave is told of the new state.
    slaveDevice->SendMsg(kLinkedStateText, static_cast<unsigned>(std::strlen(kLinkedStateText)));
    return 0;
}

// Acts on the first entry with the master's type and serial; the slave recorded by LinkDevices is
// told only after the driver accepts the unlink.
int CHwPCIeClientIfc::UnlinkDevice(unsigned devicetypeMaster, int nSerialMaster)
{
    std::lock_guard<std::mutex> lock(m_NeighborMutex);
    if (m_bClosing) {
        return -1;
    }
    for (int i = 0; i < m_nNeighborCount; ++i) {
        const NeighborEntry& entry = m_Neighbors[i];
        if (entry.nInstrumentType != devicetypeMaster || entry.pDevice->GetSerialNumber() != nSerialMaster) {
            continue;
        }
        if (DeviceNodeUnlink(entry.pDevice->GetDriverHandle()) < 0) {
            return -1;
        }
        // The recorded slave stays until the next scan empties the table.
        if (entry.pSlave != nullptr) {
            entry.pSlave->SendMsg(kUnlinkedStateText, static_cast<unsigned>(std::strlen(kUnlinkedStateText)));
        }
        return 0;
    }
    return -1;
}

int CHwPCIeClientIfc::GetNeighborCount()
{
    std::lock_guard<std::mutex> lock(m_NeighborMutex);
    return m_nNeighborCount;
}

// Copies under the lock, so a concurrent scan cannot hand out a half-written entry; an index that
// was valid before a later scan can now return false.
bool CHwPCIeClientIfc::GetNeighbor(int nIndex, NeighborEntry& entry)
{
    std::lock_guard<std::mutex> lock(m_NeighborMutex);
    if (nIndex < 0 || nIndex >= m_nNeighborCount) {
        return false;
    }
    entry = m_Neighbors[nIndex];
    return true;
}

}  // namespace Brantel
