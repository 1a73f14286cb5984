// Takes a network interface of the test namespace down and up again.
#ifndef TESTS_LAN_FAST_LINK_CONTROL_H
#define TESTS_LAN_FAST_LINK_CONTROL_H

#include <chrono>
#include <string>

namespace lanfast {

// True when the interface's administrative state was set.
bool SetLinkUp(const std::string& interfaceName, bool up);

// Waits until the interface is up and running (carrier), at most timeout.
bool WaitLinkRunning(const std::string& interfaceName, std::chrono::milliseconds timeout);

}  // namespace lanfast

#endif
