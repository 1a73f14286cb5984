// The per-session instrument record and the list that maps sessions to records.
#ifndef NELDEMO_VHNEL_RECORD_H
#define NELDEMO_VHNEL_RECORD_H

#include "relay_visa.h"

inline constexpr int kRevisionSize = 256;
inline constexpr int kRecordSlots = 100;

struct InstrumentRecord {
    char revision[kRevisionSize];
    ViBoolean statusCheck;
    ViBoolean rangeCheck;
    ViInt32 modelIndex;
    ViInt32 options;
};

// Stores the record in the lowest free slot and returns its index; kRecordSlots when full.
int AddInstrumentRecord(InstrumentRecord* record);
// Frees the record of a slot and empties it; indexes out of range are ignored.
void ReleaseInstrumentRecord(ViUInt32 index);
// Null status: *record is null when the session has no record.
ViStatus FindInstrumentRecord(ViSession vi, InstrumentRecord** record);

#endif
