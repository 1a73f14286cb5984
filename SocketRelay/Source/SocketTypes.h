// OS-neutral socket handle type for the portable parts of the LAN transport.
#pragma once

#ifndef _WIN32
typedef int SOCKET;
#endif
