/*
 * Finds the hardware address of one IPv4 address in a text line of the ARP table; the line's
 * address is parsed by hand into network byte order so that it compares directly with remoteIp.
 */
#include "ArpTable.h"

#include <cstdio>
#include <cstring>

namespace arptable {

namespace {

// Dotted IPv4 text to a network-order address, without OS helpers.
bool ParseDotted(const char* text, uint32_t& out)
{
    unsigned parts[4];
    char tail = 0;
    // Exactly 4 conversions are required: text after the fourth number fills tail and gives 5, and
    // "1234.0.0.0" fails because %3u stops at 123 and then finds '4' where '.' is due.
    if (std::sscanf(text, "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // A part such as 300 fits %3u but not a byte, so it is refused.
        if (parts[i] > 255)
            return false;
        bytes[i] = static_cast<uint8_t>(parts[i]);
    }
    std::memcpy(&out, bytes, sizeof out);  // byte order as on the wire
    return true;
}

}  // namespace

bool MatchLine(const char* line, uint32_t remoteIp, unsigned char* macOut)
{
    if (!line || !macOut)
        return false;
    char ip[64], hw[64], mask[64], device[64];
    unsigned type = 0, flags = 0;
    // All six columns must scan; a column-heading line fails at the literal "0x" and is refused.
    if (std::sscanf(line, "%63s 0x%x 0x%x %63s %63s %63s", ip, &type, &flags, hw, mask, device) != 6)
        return false;
    uint32_t address = 0;
    if (!ParseDotted(ip, address) || address != remoteIp)
        return false;
    unsigned char mac[6];
    // The MAC column must hold six hex bytes separated by colons.
    if (std::sscanf(hw, "%hhx:%hhx:%hhx:%hhx:%hhx:%hhx", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4], &mac[5]) != 6)
        return false;
    std::memcpy(macOut, mac, sizeof mac);
    return true;
}

}  // namespace arptable
