// What both I/O libraries know about the instruments' register blocks: identities, parameter
// tables, index arithmetic and a parser that picks fast-setting commands out of a SCPI line.
#ifndef PARAMODEL_PCIEDEVICEINFO_H
#define PARAMODEL_PCIEDEVICEINFO_H

#include "relay_export.h"
#include "relay_visa.h"  // DEVICETYPE

// Static functions only; the class is never instantiated. An instrument type is an int holding a
// DEVICETYPE value; 0, 1 and 2 are valid.
class RELAY_EXPORT CPcieDeviceInfo {
public:
    static constexpr int MAXCHARS = 2000;  // longest command line ParseCommmand takes
    static constexpr int MAXPARTS = 40;    // most ';'-separated parts in one line

    // ComputeOffset for an index past the end of the type's parameter table.
    static constexpr int INVALID_OFFSET = -1;

    // Negative results of ParseCommmand. On any of them nothing is stored in the arrays, the
    // output (when given room for its NUL) is the empty string and nBytesOut is 0.
    enum PARSESTATUS : int {
        PARSESTATUS_BAD_ARGUMENT = -1,      // negative count or capacity, or null input with a count
        PARSESTATUS_LINE_TOO_LONG = -2,     // text longer than MAXCHARS
        PARSESTATUS_TOO_MANY_PARTS = -3,    // more than MAXPARTS parts
        PARSESTATUS_OUTPUT_TOO_SMALL = -4,  // pass-through text and its NUL exceed the output capacity
        PARSESTATUS_ARRAYS_TOO_SMALL = -5   // more commands found than the arrays hold
    };

    CPcieDeviceInfo() = delete;

    static int GetNumInstrumentTypes();

    static unsigned ComputeParaIdIndex(unsigned paraId);
    static unsigned ComputeBits(unsigned paraId);
    // 0 for an invalid type, INVALID_OFFSET for an index past the table's terminating row.
    static int ComputeOffset(int nInstrumentType, unsigned paraId);

    static int GetTransferStructSize(int nInstrumentType);
    static int ComputeUsedTransferStructSize(int nInstrumentType);
    static int GetDeviceId(int nInstrumentType);
    static const char* GetDeviceName(int nInstrumentType);
    static int GetDeviceManufacturerId(int nInstrumentType);

    // Returns the number of fast-setting commands found, or a PARSESTATUS. For found command k,
    // entry k of nParaId and nType is set, and of nSelect (selection) or dDouble (number) when a
    // set command carries a value. Everything else is copied to szCommandOut, joined by ';' and
    // ended by '\n'; nBytesOut receives its length. Arrays may be null when not wanted.
    // A quoted name found under the wrong header still leaves its index and kind in entry
    // nFound, when the arrays have room for it.
    //
    // This form trusts the caller for room: szCommandOut for min(nBytesIn, MAXCHARS) + 2 bytes and
    // every array for MAXPARTS entries.
    static int ParseCommmand(int InstrumentType, const char* szCommmandIn, int nBytesIn, char* szCommandOut,
                             int& nBytesOut, int* nParaId, int* nType, int* nSelect, double* dDouble);

    // The same with the capacities given: nOutCapacity bytes in szCommandOut (including the NUL)
    // and nArrayCapacity entries in each non-null array.
    static int ParseCommmand(int InstrumentType, const char* szCommmandIn, int nBytesIn, char* szCommandOut,
                             int nOutCapacity, int& nBytesOut, int* nParaId, int* nType, int* nSelect, double* dDouble,
                             int nArrayCapacity);
};

#endif
