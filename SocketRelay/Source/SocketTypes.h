// OS-neutral socket handle type for the portable parts of the LAN transport.
#ifndef SOCKETRELAY_SOCKET_TYPES_H
#define SOCKETRELAY_SOCKET_TYPES_H

#ifndef _WIN32
typedef int SOCKET;
#endif

#endif
