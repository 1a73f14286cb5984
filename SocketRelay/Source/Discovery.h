// LAN discovery: a broadcast request on each adapter, the replies' host texts
// collected into the caller's entries.
#ifndef SOCKETRELAY_DISCOVERY_H
#define SOCKETRELAY_DISCOVERY_H

class CRawSocketDevice;
class CTcpClient;

// Broadcasts one request on the open endpoint and collects replies until a
// read of 100 ms brings nothing (at most 100 reads). Reply k of this adapter
// goes to DeviceInfoList[nCurrentCount + k] while that index is below
// *pInfoCount. Returns the number of replies, stored or not.
int Enumerate(CRawSocketDevice& dev, char** DeviceInfoList, int nCurrentCount, int* pInfoCount);

// Rewrites each of the count entries, which hold host texts, as
// "type,serial,host" from the instrument's answer to "*idn?" over port 5025,
// or as "UNKNOWN,000000,host" when it does not answer.
void IdentifyDiscoveredHosts(CTcpClient& client, char** DeviceInfoList, int count);

#endif
