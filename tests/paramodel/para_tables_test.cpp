// Identity lookups, parameter tables and the index arithmetic, checked against the documented
// values written out here independently of the tables in the library.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceIdInfo.h"
#include "PCIeDeviceInfo.h"
#include "ParaInfo.h"

namespace {

// The expected identity of one instrument type. nUsedSize equals the offset of that type's
// terminating row below, the part of the 256-byte transfer struct the parameters fill.
struct Identity {
    int nType;
    int nDeviceId;
    const char* szName;
    int nUsedSize;
};

const Identity kIdentities[] = {
    {DEVICETYPE_PAX, 0x2b1e, "PAX", 68},
    {DEVICETYPE_NEL, 0x2b1f, "NEL", 80},
    {DEVICETYPE_VOR, 0x2b26, "VOR", 128},
};

TEST(DeviceIdentity, ValidTypes)
{
    EXPECT_EQ(CPcieDeviceInfo::GetNumInstrumentTypes(), 3);
    for (const Identity& id : kIdentities) {
        SCOPED_TRACE(id.szName);
        EXPECT_EQ(CPcieDeviceInfo::GetDeviceId(id.nType), id.nDeviceId);
        EXPECT_STREQ(CPcieDeviceInfo::GetDeviceName(id.nType), id.szName);
        // All three types share manufacturer id 0x1e5d, the same value as VrnPciManufacturerId.
        EXPECT_EQ(CPcieDeviceInfo::GetDeviceManufacturerId(id.nType), 0x1e5d);
        EXPECT_EQ(CPcieDeviceInfo::GetTransferStructSize(id.nType), 256);
        EXPECT_EQ(CPcieDeviceInfo::ComputeUsedTransferStructSize(id.nType), id.nUsedSize);
    }
    EXPECT_EQ(VrnPciManufacturerId, 0x1e5du);
}

TEST(DeviceIdentity, InvalidTypesGiveZeroOrNull)
{
    // Each value here, the unknown-type enumerator included, gets 0 or nullptr from every lookup,
    // and ComputeOffset gives 0 rather than a table offset.
    for (int nType : {static_cast<int>(DEVICETYPE_UNKNOWN), -1, 4, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(nType);
        EXPECT_EQ(CPcieDeviceInfo::GetDeviceId(nType), 0);
        EXPECT_EQ(CPcieDeviceInfo::GetDeviceName(nType), nullptr);
        EXPECT_EQ(CPcieDeviceInfo::GetDeviceManufacturerId(nType), 0);
        EXPECT_EQ(CPcieDeviceInfo::GetTransferStructSize(nType), 0);
        EXPECT_EQ(CPcieDeviceInfo::ComputeUsedTransferStructSize(nType), 0);
        EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(nType, 1), 0);
    }
}

TEST(ParaIdArithmetic, IndexAndBitUseLowFiveBits)
{
    struct Case {
        unsigned paraId;
        unsigned index;
        unsigned bits;
    };
    // The index is the identifier's low five bits and the bit is 1 shifted left by it. 37 gives
    // index 5 and bit 0x20; 0xFFFFFFFF gives 31 and 0x80000000.
    const Case cases[] = {
        {0, 0, 0x1},  {1, 1, 0x2},  {5, 5, 0x20},  {31, 31, 0x80000000u},
        {32, 0, 0x1}, {33, 1, 0x2}, {37, 5, 0x20}, {0xFFFFFFFFu, 31, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paraId);
        EXPECT_EQ(CPcieDeviceInfo::ComputeParaIdIndex(c.paraId), c.index);
        EXPECT_EQ(CPcieDeviceInfo::ComputeBits(c.paraId), c.bits);
    }
    // 33 masks to index 1, and NEL row 1 sits at offset 8.
    EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(DEVICETYPE_NEL, 33), 8);
}

// One row per parameter index, the terminating row last (name null).
struct Row {
    const char* szName;
    // Index into g_GenCommandStrings: 0 is SELect, 1 NUMBer, 2 EVENt.
    int nKind;
    int nOffset;
};

struct TypeTable {
    int nType;
    // The library array that DeviceIdInfo must point to for this type.
    const ParaInfoStruct* table;
    std::vector<Row> rows;
};

// Each row starts where the previous one ends: kind 1 spans 8 bytes, kinds 0 and 2 span 4. So
// NEL's IdPNelSourSetApply at 56 is followed by Reserved1 at 60, and row 0, with its empty name,
// starts at 4.
const TypeTable kTables[] = {
    {DEVICETYPE_PAX,
     ParaInfo_Pax,
     {{"", 0, 4},
      {"IdPLumaxFreqFreq", 1, 8},
      {"IdPLumaxPowPow", 1, 16},
      {"IdPLumaxRfState", 0, 24},
      {"IdPLumaxModState", 0, 28},
      {"IdPLumaxIQWidebandState", 0, 32},
      {"IdPLumaxPowint", 1, 36},
      {"IdPLumaxPowOffsInt", 1, 44},
      {"IdPLumaxFreqint", 1, 52},
      {"IdPLumaxFreqOffsInt", 1, 60},
      {nullptr, 0, 68}}},
    {DEVICETYPE_NEL,
     ParaInfo_Nel,
     {{"", 0, 4},
      {"IdPNelFreq", 1, 8},
      {"IdPNelPowPow", 1, 16},
      {"IdPNelRfState", 0, 24},
      {"IdPNelModState", 0, 28},
      {"IdPNelIqCrestFact", 1, 32},
      {"IdPNelHostFreq", 1, 40},
      {"IdPNelHostPow", 1, 48},
      {"IdPNelSourSetApply", 2, 56},
      {"Reserved1", 0, 60},
      {"IdPNelPowInt", 1, 64},
      {"IdPNelPowOffsInt", 1, 72},
      {nullptr, 0, 80}}},
    {DEVICETYPE_VOR,
     ParaInfo_Vor,
     {{"", 0, 4},
      {"IdPVorFreqFreq", 1, 8},
      {"IdPVorPowPow", 1, 16},
      {"IdPVorRfState", 0, 24},
      {"IdPVorModState", 0, 28},
      {"IdPVorIQWidebandState", 0, 32},
      {"Reserved", 0, 36},
      {"IdPVorPowAttDig", 1, 40},
      {"IdPVorFreqOffsUnicod", 1, 48},
      {"IdPVorPhasOffsUnicod", 1, 56},
      {"IdPVorArbTrigExec", 2, 64},
      {"IdPVorArbSegmNextExec", 2, 68},
      {"IdPVorArbSegmNextExec", 2, 72},
      {"IdVorArbSegmNext", 1, 76},
      {"IdVorArbSegmNext", 1, 84},
      {"IdPVorPowInt", 1, 92},
      {"IdPVorPowOffsInt", 1, 100},
      {"Reserved2", 0, 108},
      {"IdPVorFreqInt", 1, 112},
      {"IdPVorFreqOffsInt", 1, 120},
      {nullptr, 0, 128}}},
};

TEST(ParaTables, RowsAsDocumented)
{
    for (const TypeTable& t : kTables) {
        SCOPED_TRACE(CPcieDeviceInfo::GetDeviceName(t.nType));
        ASSERT_EQ(DeviceIdInfo[t.nType].ParaInfo, t.table);
        // ParaStrings is expected to be null for all three types.
        EXPECT_EQ(DeviceIdInfo[t.nType].ParaStrings, nullptr);
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const Row& want = t.rows[i];
            if (want.szName == nullptr) {
                // The terminating row is recognised by its null name, and its offset is the used
                // size.
                EXPECT_EQ(t.table[i].paraId, nullptr);
            } else {
                ASSERT_NE(t.table[i].paraId, nullptr);
                EXPECT_STREQ(t.table[i].paraId, want.szName);
            }
            EXPECT_EQ(t.table[i].type, want.nKind);
            EXPECT_EQ(t.table[i].offset, want.nOffset);
            // The terminating index is looked up too and gives the tail offset. Adding 64 leaves
            // the low five bits unchanged, so the same row must come back.
            EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(t.nType, static_cast<unsigned>(i)), want.nOffset);
            // The same row through an identifier with higher bits set.
            EXPECT_EQ(CPcieDeviceInfo::ComputeOffset(t.nType, static_cast<unsigned>(i) + 64), want.nOffset);
        }
    }
}

// Every named row (but row 0) is reachable by its header and name; a name that occurs twice
// always reaches its first row.
TEST(ParaTables, EveryNameParsesToItsFirstRow)
{
    for (const TypeTable& t : kTables) {
        // Row 0 and the terminating row are skipped. VOR gives rows 11 and 12 the same name, and
        // rows 13 and 14, so parsing row 12's name must yield 11.
        for (std::size_t i = 1; i + 1 < t.rows.size(); ++i) {
            const Row& row = t.rows[i];
            std::size_t first = 1;
            // The search from row 1 finds the first row with the name and stops at i at the
            // latest.
            while (std::strcmp(t.rows[first].szName, row.szName) != 0) {
                ++first;
            }
            // The kind's header plus the quoted name with no value, such as :GENeric:NUMBer
            // "IdPNelFreq".
            const std::string line = std::string(g_GenCommandStrings[row.nKind]) + " \"" + row.szName + "\"";
            SCOPED_TRACE(line);
            int nBytesOut = -1;
            int paraId = -1;
            int kind = -1;
            // There is no output buffer, with capacity 0, and the arrays hold one command; the
            // call must report exactly one command.
            EXPECT_EQ(CPcieDeviceInfo::ParseCommmand(t.nType, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                                     nBytesOut, &paraId, &kind, nullptr, nullptr, 1),
                      1);
            EXPECT_EQ(paraId, static_cast<int>(first));
            EXPECT_EQ(kind, row.nKind);
        }
    }
}

TEST(ParaTables, CommandHeaders)
{
    // Each header's index is the nKind used in the tables above.
    EXPECT_STREQ(g_GenCommandStrings[0], ":GENeric:SELect");
    EXPECT_STREQ(g_GenCommandStrings[1], ":GENeric:NUMBer");
    EXPECT_STREQ(g_GenCommandStrings[2], ":GENeric:EVENt");
}

}  // namespace
