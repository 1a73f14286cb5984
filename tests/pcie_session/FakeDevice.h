// A device and a driver interface in memory, for the PCIe client alone: the device hands out
// queued reply pieces as the node would, one read per piece, and records what it was asked to do.
#ifndef PCIE_SESSION_FAKE_DEVICE_H
#define PCIE_SESSION_FAKE_DEVICE_H

#include "IHwPCIeClientDevice.h"
#include "IHwPCIeClientIfc.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace sessiontest {

class FakeDevice : public Brantel::IHwPCIeClientDevice {
public:
    std::deque<std::string> pieces;  // what the node holds, one read each (a read takes at most its size)
    bool readFails = false;
    bool nodeGone = false;       // readable, but reads give 0 bytes
    bool endlessChunks = false;  // every read fills the buffer
    int setRegResult = 0;
    int sendRegResult = 0;
    int controlResult = 0;
    std::string sent;
    std::vector<int> waits;  // timeouts asked of IsDataAvailable
    int clears = 0;
    int sendRegs = 0;
    unsigned timeoutMs = 0;

    int SetReg(const char*, unsigned, unsigned) override { return setRegResult; }
    int SendReg() override
    {
        ++sendRegs;
        return sendRegResult;
    }
    int QueryReg(char*, unsigned, unsigned) override { return sendRegResult; }
    int QueryCapabilities(unsigned*, unsigned) override { return sendRegResult; }
    int SendMsg(const char* data, unsigned n) override
    {
        sent.append(data, n);
        return static_cast<int>(n);
    }
    int ReceiveMsg(char* buffer, unsigned size) override
    {
        if (readFails) {
            return -1;
        }
        if (endlessChunks) {
            std::memset(buffer, 'x', size);
            return static_cast<int>(size);
        }
        if (nodeGone || pieces.empty()) {
            return 0;
        }
        std::string& front = pieces.front();
        const std::size_t n = std::min<std::size_t>(size, front.size());
        std::memcpy(buffer, front.data(), n);
        front.erase(0, n);
        if (front.empty()) {
            pieces.pop_front();
        }
        return static_cast<int>(n);
    }
    bool IsDataAvailable(int timeout) override
    {
        waits.push_back(timeout);
        return readFails || nodeGone || endlessChunks || !pieces.empty();
    }
    int SendControlMessage(unsigned) override { return controlResult; }
    void SetTimeoutValue(unsigned ms) override { timeoutMs = ms; }
    void ClearBuffers() override
    {
        ++clears;
        pieces.clear();
    }
    int SendOutOfBandMessage(const char*) override { return 0; }
};

// Devices by type with their serial numbers, as the driver interface lists them.
class FakeInterface : public Brantel::IHwPCIeClientIfc {
public:
    struct Entry {
        int serial;
        FakeDevice* device;
    };
    std::vector<Entry> devices[DEVICETYPE_COUNT];
    unsigned blockSize[DEVICETYPE_COUNT] = {};

    int OpenDriver() override { return 0; }
    int CloseDriver() override { return 0; }
    int GetNumDevices(DEVICETYPE type) override
    {
        return type >= 0 && type < DEVICETYPE_COUNT ? static_cast<int>(devices[type].size()) : 0;
    }
    int GetDeviceInfo(DEVICETYPE type, int index, Brantel::IHwPCIeClientDevice*& device, int& serial) override
    {
        device = nullptr;
        serial = 0;
        if (index < 0 || index >= GetNumDevices(type)) {
            return 1;
        }
        device = devices[type][static_cast<std::size_t>(index)].device;
        serial = devices[type][static_cast<std::size_t>(index)].serial;
        return 0;
    }
    void SetTransferBlockSize(DEVICETYPE type, unsigned size) override
    {
        if (type >= 0 && type < DEVICETYPE_COUNT) {
            blockSize[type] = size;
        }
    }
    int OpenOtherEndpoint(int, int) override { return 1; }
    bool IsStale() override { return false; }
};

}  // namespace sessiontest

#endif
