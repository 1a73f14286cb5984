// Parameter tables: per instrument type, the fields of its 256-byte register block that can be
// set or queried fast, addressed by row index.
#ifndef PARAMODEL_PARAINFO_H
#define PARAMODEL_PARAINFO_H

#include <cstdint>

// Value kind of a parameter; also the index into g_GenCommandStrings.
enum PARAKIND : int32_t {
    PARAKIND_SELECT = 0,  // 32-bit integer value
    PARAKIND_NUMBER = 1,  // 64-bit IEEE double value
    PARAKIND_EVENT = 2,   // no value
    PARAKIND_COUNT = 3
};

struct ParaInfoStruct {
    const char* paraId;  // name matched by ParseCommmand; null ends the table
    int32_t type;        // PARAKIND
    int32_t offset;      // byte offset in the register block
};

// Row 0 is the DriverVersion word and never matched by name; the terminating row carries the
// first byte after the used part of the block.
inline constexpr ParaInfoStruct ParaInfo_Pax[] = {
    {"", PARAKIND_SELECT, 4},
    {"IdPLumaxFreqFreq", PARAKIND_NUMBER, 8},
    {"IdPLumaxPowPow", PARAKIND_NUMBER, 16},
    {"IdPLumaxRfState", PARAKIND_SELECT, 24},
    {"IdPLumaxModState", PARAKIND_SELECT, 28},
    {"IdPLumaxIQWidebandState", PARAKIND_SELECT, 32},
    {"IdPLumaxPowint", PARAKIND_NUMBER, 36},
    {"IdPLumaxPowOffsInt", PARAKIND_NUMBER, 44},
    {"IdPLumaxFreqint", PARAKIND_NUMBER, 52},
    {"IdPLumaxFreqOffsInt", PARAKIND_NUMBER, 60},
    {nullptr, PARAKIND_SELECT, 68},
};

inline constexpr ParaInfoStruct ParaInfo_Nel[] = {
    {"", PARAKIND_SELECT, 4},
    {"IdPNelFreq", PARAKIND_NUMBER, 8},
    {"IdPNelPowPow", PARAKIND_NUMBER, 16},
    {"IdPNelRfState", PARAKIND_SELECT, 24},
    {"IdPNelModState", PARAKIND_SELECT, 28},
    {"IdPNelIqCrestFact", PARAKIND_NUMBER, 32},
    {"IdPNelHostFreq", PARAKIND_NUMBER, 40},
    {"IdPNelHostPow", PARAKIND_NUMBER, 48},
    {"IdPNelSourSetApply", PARAKIND_EVENT, 56},
    {"Reserved1", PARAKIND_SELECT, 60},
    {"IdPNelPowInt", PARAKIND_NUMBER, 64},
    {"IdPNelPowOffsInt", PARAKIND_NUMBER, 72},
    {nullptr, PARAKIND_SELECT, 80},
};

// Rows 11/12 and 13/14 share a name but address different fields; a lookup by name finds the
// first of each pair.
inline constexpr ParaInfoStruct ParaInfo_Vor[] = {
    {"", PARAKIND_SELECT, 4},
    {"IdPVorFreqFreq", PARAKIND_NUMBER, 8},
    {"IdPVorPowPow", PARAKIND_NUMBER, 16},
    {"IdPVorRfState", PARAKIND_SELECT, 24},
    {"IdPVorModState", PARAKIND_SELECT, 28},
    {"IdPVorIQWidebandState", PARAKIND_SELECT, 32},
    {"Reserved", PARAKIND_SELECT, 36},
    {"IdPVorPowAttDig", PARAKIND_NUMBER, 40},
    {"IdPVorFreqOffsUnicod", PARAKIND_NUMBER, 48},
    {"IdPVorPhasOffsUnicod", PARAKIND_NUMBER, 56},
    {"IdPVorArbTrigExec", PARAKIND_EVENT, 64},
    {"IdPVorArbSegmNextExec", PARAKIND_EVENT, 68},
    {"IdPVorArbSegmNextExec", PARAKIND_EVENT, 72},
    {"IdVorArbSegmNext", PARAKIND_NUMBER, 76},
    {"IdVorArbSegmNext", PARAKIND_NUMBER, 84},
    {"IdPVorPowInt", PARAKIND_NUMBER, 92},
    {"IdPVorPowOffsInt", PARAKIND_NUMBER, 100},
    {"Reserved2", PARAKIND_SELECT, 108},
    {"IdPVorFreqInt", PARAKIND_NUMBER, 112},
    {"IdPVorFreqOffsInt", PARAKIND_NUMBER, 120},
    {nullptr, PARAKIND_SELECT, 128},
};

// Command headers, indexed by PARAKIND. Only this exact long form is recognised.
inline constexpr char g_szGenSelect[] = ":GENeric:SELect";
inline constexpr char g_szGenNumber[] = ":GENeric:NUMBer";
inline constexpr char g_szGenEvent[] = ":GENeric:EVENt";
inline constexpr const char* g_GenCommandStrings[PARAKIND_COUNT] = {g_szGenSelect, g_szGenNumber, g_szGenEvent};

namespace paramodel {

// Number of rows including the terminating one.
constexpr int CountParaRows(const ParaInfoStruct* table)
{
    int n = 0;
    while (table[n].paraId != nullptr) {
        ++n;
    }
    return n + 1;
}

// Row `index` of a table, or null when the index lies past the terminating row.
constexpr const ParaInfoStruct* FindParaRow(const ParaInfoStruct* table, unsigned index)
{
    for (unsigned i = 0; i < index; ++i) {
        if (table[i].paraId == nullptr) {
            return nullptr;
        }
    }
    return &table[index];
}

}  // namespace paramodel

#endif
