// Carries the register channel's frames on one network interface, on a
// thread of its own, until stopped.
#ifndef SIM_RAW_ENDPOINT_H
#define SIM_RAW_ENDPOINT_H

#include <string>
#include <thread>

#include "lan/frame_recorder.h"
#include "lan/register_channel.h"

namespace sim {

class RawEndpoint {
public:
    RawEndpoint(RegisterChannel& channel, FrameRecorder* recorder);
    ~RawEndpoint();
    RawEndpoint(const RawEndpoint&) = delete;
    RawEndpoint& operator=(const RawEndpoint&) = delete;

    // Opens a packet socket on the interface and starts serving; false with
    // the reason when the socket cannot be had (needs CAP_NET_RAW).
    bool start(const std::string& interfaceName, std::string& error);
    void stop();

private:
    void serve();

    RegisterChannel& m_channel;
    FrameRecorder* m_recorder;
    int m_socket = -1;
    int m_stopEvent = -1;
    int m_interfaceIndex = 0;
    unsigned char m_mac[kMacBytes] = {};
    std::thread m_thread;
};

}  // namespace sim

#endif
