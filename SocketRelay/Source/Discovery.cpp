/*
 * Discovery over raw Ethernet, then identification over TCP. enumerateDevices opens each adapter
 * in turn and lets Enumerate broadcast one request and store the replies' host texts in the
 * caller's list; IdentifyDiscoveredHosts later connects to each stored host and rewrites its entry
 * from the "*idn?" answer. The running count of replies is what keeps the entries of successive
 * adapters from overlapping.
 */
#include "Discovery.h"

#include <cstring>
#include <memory>

#include "DiscoveryText.h"
#include "RawFrame.h"
#include "RawSocketDevice.h"
#include "TcpBaseClient.h"
#include "TcpClient.h"
#include "relay_visa.h"

namespace {
constexpr int kMaxReadsPerAdapter = 100;
constexpr unsigned kReplyWaitMs = 100;
constexpr unsigned kIdentifyTimeoutMs = 10000;
constexpr int kNoRegisterChannel = 0;
constexpr char kBroadcastHost[] = "255.255.255.255";
constexpr char kIdentify[] = "*idn?\n";
}  // namespace

int Enumerate(CRawSocketDevice& dev, char** DeviceInfoList, int nCurrentCount, int* pInfoCount)
{
    uint8_t frame[rawframe::kFrameBufferSize];
    const rawframe::LMXA_HEADER request{rawframe::kFrameTypeDiscoveryRequest, rawframe::kDirectionToInstrument, 0,
                                        static_cast<uint16_t>(discovery::kRequestTextSize)};
    // The payload is the request text without its NUL, so the frame is kHeaderSize plus
    // kRequestTextSize bytes.
    const size_t length = rawframe::BuildFrame(frame, sizeof frame, rawframe::kBroadcastMac, dev.GetSrcAddr(), request,
                                               reinterpret_cast<const uint8_t*>(discovery::kRequestText));
    unsigned long written = 0;
    if (length == 0 || dev.Write(frame, length, &written) != 0)
        return 0;

    // A null count gives capacity 0: replies are then counted but none is stored.
    const int capacity = pInfoCount ? *pInfoCount : 0;
    int replies = 0;
    for (int read = 0; read < kMaxReadsPerAdapter; ++read) {
        unsigned long received = 0;
        // A nonzero read status ends this adapter's collection.
        if (dev.Read(frame, sizeof frame, &received, kReplyWaitMs) != 0)
            break;
        rawframe::ParsedFrame parsed;
        if (rawframe::ParseFrame(frame, received, parsed) != rawframe::ParseResult::Ok)
            continue;
        // Unparsable frames and anything but a discovery reply towards the host are skipped and
        // not counted.
        if (parsed.header.Direction != rawframe::kDirectionToHost ||
            parsed.header.FrameType != rawframe::kFrameTypeDiscoveryReply)
            continue;
        // Entries continue after those of earlier adapters: when adapter 0 brought 2 replies, this
        // adapter's first goes to index 2. Null entries are skipped but still counted.
        const int index = nCurrentCount + replies;
        if (DeviceInfoList && index >= 0 && index < capacity && DeviceInfoList[index])
            discovery::CopyReplyText(DeviceInfoList[index], discovery::kEntrySize, parsed.payload,
                                     parsed.header.PayloadSize);
        ++replies;
    }
    return replies;
}

int CTcpBaseClient::enumerateDevices(char** DeviceInfoList, int* pInfoCount)
{
    CRawSocketDevice endpoint;
    int found = 0;
    // The loop stops at the first adapter index for which NdisOpenClient returns nonzero.
    for (int adapter = 0; NdisOpenClient(kBroadcastHost, &endpoint, adapter) == 0; ++adapter) {
        found += Enumerate(endpoint, DeviceInfoList, found, pInfoCount);
        endpoint.Close();
    }
    endpoint.Close();
    int result = 0;
    // With a capacity of 4 and 6 replies, entries 0 to 3 are filled, VI_ERROR_ALLOC is returned
    // and *pInfoCount becomes 6, the size the caller needs.
    if (DeviceInfoList && pInfoCount && *pInfoCount < found)
        result = VI_ERROR_ALLOC;
    if (pInfoCount)
        *pInfoCount = found;
    return result;
}

void IdentifyDiscoveredHosts(CTcpClient& client, char** DeviceInfoList, int count)
{
    if (!DeviceInfoList)
        return;
    for (int i = 0; i < count; ++i) {
        char* entry = DeviceInfoList[i];
        if (!entry)
            continue;
        char host[discovery::kEntrySize];
        // The host text is copied out first because the entry it comes from is overwritten below.
        discovery::CopyReplyText(host, sizeof host, reinterpret_cast<const uint8_t*>(entry), discovery::kEntrySize);
        // A failed connect is not acted upon: the exchange below then fails too.
        client.connectToServer(host, CTcpClient::c_ScpiPort, kNoRegisterChannel);
        client.setTimeoutValue(kIdentifyTimeoutMs);
        client.transmit(reinterpret_cast<const unsigned char*>(kIdentify), sizeof kIdentify - 1);
        char* raw = nullptr;
        unsigned received = 0;
        const int status = client.receiveIdentification(raw, received);
        // From here the reply buffer is owned locally and released with delete[] on both branches.
        std::unique_ptr<char[]> reply(raw);
        if (status < 0 || received == 0 || !reply) {
            // Serial 0 is formatted as 000000, giving "UNKNOWN,000000,host".
            discovery::FormatEntry(entry, discovery::kEntrySize, discovery::kUnknownType, 0, host);
        } else {
            const discovery::InstrumentText text = discovery::ParseIdentificationForEntry(reply.get());
            discovery::FormatEntry(entry, discovery::kEntrySize, text.type, text.serial, host);
        }
        // Each host gets its own connection, closed before the next entry is visited.
        client.disconnect();
    }
}
