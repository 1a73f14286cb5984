/*
 * Picks the backend library and the interface type for a resource string through substring tests
 * in any letter case.
 */
#include "resource_route.h"

#include <cctype>
#include <cstring>
#include <string>

BackendRoute ChooseBackend(const char* resource, bool socketLibraryLoaded)
{
    std::string lower;
    if (resource != nullptr) {
        for (int i = 0; i < kRouteCompareLength && resource[i] != '\0'; ++i) {
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(resource[i]))));
        }
    }
    // The tests run in priority order. "pcie::" wins over everything, "::socket" counts only when
    // the socket library is loaded, "usb::" selects VISA with the USB interface, and everything
    // else falls to the default VISA entry. So "TCPIP::host::5025::SOCKET" goes to VISA when the
    // socket library is missing.
    if (lower.find("pcie::") != std::string::npos) {
        return {BACKEND_PCIE, kBackendKinds[BACKEND_PCIE].interfaceType};
    }
    if (socketLibraryLoaded && lower.find("::socket") != std::string::npos) {
        return {BACKEND_SOCKET, kBackendKinds[BACKEND_SOCKET].interfaceType};
    }
    if (lower.find("usb::") != std::string::npos) {
        return {BACKEND_VISA, VI_INTF_USB};
    }
    return {BACKEND_VISA, kBackendKinds[BACKEND_VISA].interfaceType};
}
