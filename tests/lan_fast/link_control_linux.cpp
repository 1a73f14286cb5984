#include "link_control.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include "wait_until.h"

namespace lanfast {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

class ControlSocket {
public:
    ControlSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~ControlSocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    bool flags(const std::string& name, short& out) const
    {
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (m_fd < 0 || ioctl(m_fd, SIOCGIFFLAGS, &request) != 0)
            return false;
        out = request.ifr_flags;
        return true;
    }
    bool setFlags(const std::string& name, short value) const
    {
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        request.ifr_flags = value;
        return m_fd >= 0 && ioctl(m_fd, SIOCSIFFLAGS, &request) == 0;
    }

private:
    int m_fd;
};

}  // namespace

bool SetLinkUp(const std::string& interfaceName, bool up)
{
    ControlSocket control;
    short flags = 0;
    if (!control.flags(interfaceName, flags))
        return false;
    flags = static_cast<short>(up ? (flags | IFF_UP) : (flags & ~IFF_UP));
    return control.setFlags(interfaceName, flags);
}

bool WaitLinkRunning(const std::string& interfaceName, std::chrono::milliseconds timeout)
{
    ControlSocket control;
    return testsupport::waitUntil(
        [&] {
            short flags = 0;
            return control.flags(interfaceName, flags) && (flags & IFF_UP) && (flags & IFF_RUNNING);
        },
        timeout, kPollInterval);
}

}  // namespace lanfast
