// Parsing of the kernel's ARP table text, apart from reading the file.
#ifndef SOCKETRELAY_ARP_TABLE_H
#define SOCKETRELAY_ARP_TABLE_H

#include <cstdint>

namespace arptable {

// Scans one line of the table ("IP type flags HW-address mask device").
// True, with the MAC address, when the line is well formed and its IP
// address (network byte order) is remoteIp.
bool MatchLine(const char* line, uint32_t remoteIp, unsigned char* macOut);

}  // namespace arptable

#endif
