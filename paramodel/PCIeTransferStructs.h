// The 256-byte register block of each instrument type. This is a hardware format: fields sit on
// 4-byte boundaries (a double may start at a multiple of 4 that is not one of 8), the same in
// 32-bit and 64-bit builds. Every field offset is checked against the parameter tables below.
#ifndef PARAMODEL_PCIETRANSFERSTRUCTS_H
#define PARAMODEL_PCIETRANSFERSTRUCTS_H

#include <cstddef>
#include <cstdint>

#include "DeviceIdInfo.h"
#include "ParaInfo.h"

#pragma pack(push, 4)

struct PCIeTransferStruct_Pax {
    uint32_t Bits;  // mask of the parameters carried by a transfer
    uint32_t DriverVersion;
    double FreqFreq;
    double PowPow;
    uint32_t RfState;
    uint32_t ModState;
    uint32_t IqWidebandState;
    double Pow;
    double PowOffs;
    double Freq;
    double FreqOffs;
    uint32_t Reserved[47];
};

struct PCIeTransferStruct_Nel {
    uint32_t Bits;
    uint32_t DriverVersion;
    double Freq;
    double PowPow;
    uint32_t RfState;
    uint32_t ModState;
    double CrestFact;
    double HostFreq;
    double HostPow;
    uint32_t ApplySettings;
    uint32_t Reserved1;
    double Pow;
    double PowOffs;
    uint32_t Reserved[44];
};

struct PCIeTransferStruct_Vor {
    uint32_t Bits;
    uint32_t DriverVersion;
    double FreqFreq;
    double PowPow;
    uint32_t RfState;
    uint32_t ModState;
    uint32_t IqWidebandState;
    uint32_t Reserved1;
    double AttDig;
    double FrequencyOffset;
    double PhaseOffset;
    uint32_t ArbTrigExec;
    uint32_t ArbSegmNextExec;
    uint32_t ArbSegmNextExec2;
    double ArbSegmNext;
    double ArbSegmNext2;
    double Pow;
    double PowOffs;
    uint32_t Reserved2;
    double Freq;
    double FreqOffs;
    uint32_t Reserved[32];
};

#pragma pack(pop)

namespace paramodel {

// Where one block field lies; the n-th entry belongs to parameter index n.
struct FieldPlace {
    std::size_t offset;
    std::size_t size;
};

constexpr std::size_t KindSize(int32_t kind)
{
    return kind == PARAKIND_NUMBER ? 8 : 4;
}

// Each field agrees with its table row in offset and width, the table has one row per field plus
// the terminator, the terminator points at the reserved tail, and every index fits the mask word.
template <std::size_t N>
constexpr bool MatchesTable(const FieldPlace (&fields)[N], const ParaInfoStruct* table, std::size_t tailOffset)
{
    if (static_cast<std::size_t>(CountParaRows(table)) != N + 1 || N > 32) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].offset) != fields[i].offset ||
            KindSize(table[i].type) != fields[i].size) {
            return false;
        }
    }
    return static_cast<std::size_t>(table[N].offset) == tailOffset;
}

#define PARAMODEL_FIELD(S, f)        \
    FieldPlace                       \
    {                                \
        offsetof(S, f), sizeof(S::f) \
    }

using Pax = PCIeTransferStruct_Pax;
constexpr FieldPlace kPaxFields[] = {
    PARAMODEL_FIELD(Pax, DriverVersion), PARAMODEL_FIELD(Pax, FreqFreq), PARAMODEL_FIELD(Pax, PowPow),
    PARAMODEL_FIELD(Pax, RfState),       PARAMODEL_FIELD(Pax, ModState), PARAMODEL_FIELD(Pax, IqWidebandState),
    PARAMODEL_FIELD(Pax, Pow),           PARAMODEL_FIELD(Pax, PowOffs),  PARAMODEL_FIELD(Pax, Freq),
    PARAMODEL_FIELD(Pax, FreqOffs),
};
static_assert(sizeof(Pax) == kTransferStructSize, "Pax block must be 256 bytes");
static_assert(offsetof(Pax, Bits) == 0, "Pax mask word must lead the block");
static_assert(MatchesTable(kPaxFields, ParaInfo_Pax, offsetof(Pax, Reserved)),
              "Pax block layout disagrees with ParaInfo_Pax");

using Nel = PCIeTransferStruct_Nel;
constexpr FieldPlace kNelFields[] = {
    PARAMODEL_FIELD(Nel, DriverVersion), PARAMODEL_FIELD(Nel, Freq),     PARAMODEL_FIELD(Nel, PowPow),
    PARAMODEL_FIELD(Nel, RfState),       PARAMODEL_FIELD(Nel, ModState), PARAMODEL_FIELD(Nel, CrestFact),
    PARAMODEL_FIELD(Nel, HostFreq),      PARAMODEL_FIELD(Nel, HostPow),  PARAMODEL_FIELD(Nel, ApplySettings),
    PARAMODEL_FIELD(Nel, Reserved1),     PARAMODEL_FIELD(Nel, Pow),      PARAMODEL_FIELD(Nel, PowOffs),
};
static_assert(sizeof(Nel) == kTransferStructSize, "Nel block must be 256 bytes");
static_assert(offsetof(Nel, Bits) == 0, "Nel mask word must lead the block");
static_assert(MatchesTable(kNelFields, ParaInfo_Nel, offsetof(Nel, Reserved)),
              "Nel block layout disagrees with ParaInfo_Nel");

using Vor = PCIeTransferStruct_Vor;
constexpr FieldPlace kVorFields[] = {
    PARAMODEL_FIELD(Vor, DriverVersion),
    PARAMODEL_FIELD(Vor, FreqFreq),
    PARAMODEL_FIELD(Vor, PowPow),
    PARAMODEL_FIELD(Vor, RfState),
    PARAMODEL_FIELD(Vor, ModState),
    PARAMODEL_FIELD(Vor, IqWidebandState),
    PARAMODEL_FIELD(Vor, Reserved1),
    PARAMODEL_FIELD(Vor, AttDig),
    PARAMODEL_FIELD(Vor, FrequencyOffset),
    PARAMODEL_FIELD(Vor, PhaseOffset),
    PARAMODEL_FIELD(Vor, ArbTrigExec),
    PARAMODEL_FIELD(Vor, ArbSegmNextExec),
    PARAMODEL_FIELD(Vor, ArbSegmNextExec2),
    PARAMODEL_FIELD(Vor, ArbSegmNext),
    PARAMODEL_FIELD(Vor, ArbSegmNext2),
    PARAMODEL_FIELD(Vor, Pow),
    PARAMODEL_FIELD(Vor, PowOffs),
    PARAMODEL_FIELD(Vor, Reserved2),
    PARAMODEL_FIELD(Vor, Freq),
    PARAMODEL_FIELD(Vor, FreqOffs),
};
static_assert(sizeof(Vor) == kTransferStructSize, "Vor block must be 256 bytes");
static_assert(offsetof(Vor, Bits) == 0, "Vor mask word must lead the block");
static_assert(MatchesTable(kVorFields, ParaInfo_Vor, offsetof(Vor, Reserved)),
              "Vor block layout disagrees with ParaInfo_Vor");

#undef PARAMODEL_FIELD

}  // namespace paramodel

#endif
