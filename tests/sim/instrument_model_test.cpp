// The instrument model below the SCPI engine: numbers, parameter tables, register block, identity,
// explicit-read sessions and use from several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/instrument.h"
#include "model/parameter_table.h"
#include "model/scpi_numbers.h"
#include "model/scpi_session.h"

namespace {

using sim::InstrumentType;
using sim::ScpiError;

// --- numbers -------------------------------------------------------------------------------------

struct NumberCase {
    // value is compared only when error is NoError.
    const char* text;
    sim::UnitClass unit;
    ScpiError error;
    double value;
};

TEST(ScpiNumbers, ParsesTheForms)
{
    using sim::UnitClass;
    // Units match in any case, and MAHZ counts as megahertz. #B, #Q and #H give binary, octal and
    // hex, and the hex digits may be lower case. A bad digit or an unknown radix gives
    // NumericDataError, and a hex value of 2^32 gives DataOutOfRange. A suffix of the wrong unit
    // class gives InvalidSuffix, and words or quoted strings give DataTypeError.
    const NumberCase cases[] = {
        {"1e9", UnitClass::None, ScpiError::NoError, 1e9},
        {"1000000000", UnitClass::None, ScpiError::NoError, 1e9},
        {"2000000000.000000", UnitClass::None, ScpiError::NoError, 2e9},
        {"-10.000000", UnitClass::None, ScpiError::NoError, -10},
        {"+3E-2", UnitClass::None, ScpiError::NoError, 0.03},
        {".5", UnitClass::None, ScpiError::NoError, 0.5},
        {"5.", UnitClass::None, ScpiError::NoError, 5},
        {"1GHz", UnitClass::Frequency, ScpiError::NoError, 1e9},
        {"1 khz", UnitClass::Frequency, ScpiError::NoError, 1e3},
        {"2MHZ", UnitClass::Frequency, ScpiError::NoError, 2e6},
        {"2MAHZ", UnitClass::Frequency, ScpiError::NoError, 2e6},
        {"-3 dBm", UnitClass::Level, ScpiError::NoError, -3},
        {"#B101", UnitClass::None, ScpiError::NoError, 5},
        {"#q17", UnitClass::None, ScpiError::NoError, 15},
        {"#H1f", UnitClass::None, ScpiError::NoError, 31},
        {"#H1G", UnitClass::None, ScpiError::NumericDataError, 0},
        {"#X1", UnitClass::None, ScpiError::NumericDataError, 0},
        {"#H100000000", UnitClass::None, ScpiError::DataOutOfRange, 0},
        {"1GHz", UnitClass::None, ScpiError::InvalidSuffix, 0},
        {"1 dB", UnitClass::Level, ScpiError::InvalidSuffix, 0},
        {"", UnitClass::None, ScpiError::MissingParameter, 0},
        {"-", UnitClass::None, ScpiError::NumericDataError, 0},
        {".", UnitClass::None, ScpiError::NumericDataError, 0},
        {"1 2", UnitClass::None, ScpiError::NumericDataError, 0},
        {"1e999", UnitClass::None, ScpiError::DataOutOfRange, 0},
        {"ON", UnitClass::None, ScpiError::DataTypeError, 0},
        {"'5'", UnitClass::None, ScpiError::DataTypeError, 0},
    };
    for (const NumberCase& c : cases) {
        const sim::NumberResult result = sim::parseNumber(c.text, c.unit);
        EXPECT_EQ(result.error, c.error) << c.text;
        if (c.error == ScpiError::NoError) {
            EXPECT_DOUBLE_EQ(result.value, c.value) << c.text;
        }
    }
}

TEST(ScpiNumbers, RepliesReadBackExactly)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e9, "1000000000"},
        {2.5e9, "2500000000"},
        {-130.5, "-130.5"},
        {0, "0"},
        {0.00001, "0.00001"},
        {4e10, "40000000000"},
        {1234567890.123, "1234567890.123"},
        {0.1, "0.1"},
        {1e-9, "1e-09"},
        {1e300, "1e+300"},
    };
    // Integers up to 4e10 and short fractions print in plain decimal, while 1e-9 and 1e300 use
    // exponent form. Every text must parse back with stod to exactly the same double.
    for (const auto& c : cases) {
        EXPECT_EQ(sim::formatReal(c.value), c.text);
        EXPECT_EQ(std::stod(sim::formatReal(c.value)), c.value);
    }
}

// --- parameter tables ----------------------------------------------------------------------------

TEST(ParameterTables, FieldsFitTheBlockWithoutOverlap)
{
    for (InstrumentType type : {InstrumentType::Pax, InstrumentType::Nel, InstrumentType::Vor}) {
        const sim::ParameterTable& table = sim::parameterTable(type);
        ASSERT_LE(table.count, sim::kMaxParameters);
        // Rows follow one after another with no gaps: each offset equals the previous offset plus
        // its value size, and every offset is 4-byte aligned.
        std::uint32_t next = 4;  // the mask word comes first
        for (unsigned i = 0; i < table.count; ++i) {
            const sim::ParameterInfo& row = table.rows[i];
            EXPECT_EQ(row.offset, next) << sim::typeWord(type) << " row " << i;
            EXPECT_EQ(row.offset % 4, 0u);
            // A Real role goes with the Number wire kind, and with no other.
            EXPECT_EQ(row.role == sim::ValueRole::Real, row.kind == sim::WireKind::Number);
            next = row.offset + sim::valueSize(row.kind);
        }
        EXPECT_EQ(next, table.usedSize) << sim::typeWord(type);
        EXPECT_LE(table.usedSize, sim::kRegisterBlockSize);
        // One mask bit per row; twelve rows give 0xFFF.
        EXPECT_EQ(sim::parameterMask(type), (1u << table.count) - 1u);
    }
    EXPECT_EQ(sim::findParameter(InstrumentType::Vor, "IdPVorArbSegmNextExec"), 11u);
    EXPECT_EQ(sim::findParameter(InstrumentType::Nel, "IdPNelFreq"), 1u);
    // Lookup is case-sensitive: a lower-cased name finds nothing, and neither does an empty one.
    EXPECT_FALSE(sim::findParameter(InstrumentType::Nel, ""));
    EXPECT_FALSE(sim::findParameter(InstrumentType::Nel, "idpnelfreq"));
}

// --- register block ------------------------------------------------------------------------------

struct BlockWriter {
    // The mask word goes at offset 0. Doubles take 8 bytes and words 4 at byte offsets, copied
    // with memcpy in host byte order.
    sim::RegisterBlock block{};
    void bits(std::uint32_t mask) { std::memcpy(block.data(), &mask, 4); }
    void real(std::uint32_t offset, double value) { std::memcpy(block.data() + offset, &value, 8); }
    void word(std::uint32_t offset, std::uint32_t value) { std::memcpy(block.data() + offset, &value, 4); }
};

double realAt(const sim::RegisterBlock& block, std::uint32_t offset)
{
    double value = 0;
    std::memcpy(&value, block.data() + offset, 8);
    return value;
}

std::uint32_t wordAt(const sim::RegisterBlock& block, std::uint32_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

class NelRegisterBlock : public ::testing::Test {
protected:
    sim::Instrument instrument{sim::defaultIdentity(InstrumentType::Nel)};
};

TEST_F(NelRegisterBlock, AppliesOnlyTheParametersNamedInTheMask)
{
    BlockWriter writer;
    // Bits 1 and 3 select the frequency at 8 and the state word at 24.
    writer.bits((1u << 1) | (1u << 3));
    writer.real(8, 2.5e9);
    writer.real(16, 10.0);  // level: present in the block but not in the mask
    writer.word(24, 1);
    EXPECT_EQ(instrument.writeRegisterBlock(writer.block.data(), writer.block.size()), ScpiError::NoError);

    // The level at 16 was written but not selected, so it keeps its default of -30.
    EXPECT_EQ(instrument.executeLine("FREQ?;POW?;OUTP?"), std::string("2500000000;-30;1"));
    const sim::RegisterBlock block = instrument.registerBlock();
    // The block read back has 0 in its mask word.
    EXPECT_EQ(wordAt(block, 0), 0u);
    EXPECT_EQ(realAt(block, 8), 2.5e9);
    EXPECT_EQ(realAt(block, 16), -30.0);
    EXPECT_EQ(wordAt(block, 24), 1u);
}

TEST_F(NelRegisterBlock, ScpiSettingsShowInTheBlock)
{
    // These settings show at offsets 8, 16, 28 and 40.
    instrument.executeLine(":FREQ 3e9;:POW -7;:SOUR:IQ:STAT ON;:SOUR:LOSC:FREQ 4e9");
    const sim::RegisterBlock block = instrument.registerBlock();
    EXPECT_EQ(realAt(block, 8), 3e9);
    EXPECT_EQ(realAt(block, 16), -7.0);
    EXPECT_EQ(wordAt(block, 28), 1u);
    EXPECT_EQ(realAt(block, 40), 4e9);
}

TEST_F(NelRegisterBlock, RefusedValuesAreQueuedAndTheRestStillApplies)
{
    BlockWriter writer;
    // Bit 20 lies past the twelve NEL parameters.
    writer.bits((1u << 1) | (1u << 2) | (1u << 3) | (1u << 20));
    writer.real(8, 5e10);  // out of range
    writer.real(16, -20);
    writer.word(24, 7);  // not a state
    // Refused values are queued while level -20 still applies, and the call returns
    // DataOutOfRange.
    EXPECT_EQ(instrument.writeRegisterBlock(writer.block.data(), writer.block.size()), ScpiError::DataOutOfRange);
    // ESR 16 and three queued errors follow.
    EXPECT_EQ(instrument.executeLine("FREQ?;POW?;OUTP?;*ESR?;SYST:ERR:ALL?"),
              std::string("1000000000;-20;0;16;-222,\"Data out of range\",-222,\"Data out of range\","
                          "-224,\"Illegal parameter value\""));
}

TEST_F(NelRegisterBlock, ShortBlocksNeverReadPastTheirEnd)
{
    BlockWriter writer;
    writer.bits((1u << 1) | (1u << 10));
    writer.real(8, 2e9);
    writer.real(64, 1.0);
    // 70 bytes: the frequency fits, the value at 64..71 does not.
    EXPECT_EQ(instrument.writeRegisterBlock(writer.block.data(), 70), ScpiError::MissingParameter);
    EXPECT_EQ(instrument.executeLine("FREQ?;SYST:ERR?"), std::string("2000000000;-109,\"Missing parameter\""));
    // A null block of size 0 is also MissingParameter.
    EXPECT_EQ(instrument.writeRegisterBlock(nullptr, 0), ScpiError::MissingParameter);
}

TEST_F(NelRegisterBlock, EventsCountEveryApply)
{
    BlockWriter writer;
    writer.bits(1u << 8);
    writer.word(56, 1);
    instrument.writeRegisterBlock(writer.block.data(), writer.block.size());
    instrument.executeLine("SOUR:SETT:APPL;:GEN:EVEN \"IdPNelSourSetApply\"");
    // Event 8 counts three applies: the block, SOUR:SETT:APPL, and the event raised by name.
    EXPECT_EQ(instrument.eventCount(8), 3u);
    EXPECT_EQ(instrument.capabilityMask(), 0xFFFu);  // twelve parameters
}

TEST_F(NelRegisterBlock, ParametersByNameAndIndex)
{
    EXPECT_EQ(instrument.setParameter("IdPNelPowPow", -12.5), ScpiError::NoError);
    EXPECT_EQ(instrument.parameter(2u), sim::ParameterValue(-12.5));
    EXPECT_EQ(instrument.parameter("IdPNelRfState"), sim::ParameterValue(std::uint32_t{0}));
    // A word given for a Real parameter is a DataTypeError.
    EXPECT_EQ(instrument.setParameter(1u, std::uint32_t{5}), ScpiError::DataTypeError);
    EXPECT_EQ(instrument.setParameter("Nothing", 1.0), ScpiError::IllegalParameterValue);
    EXPECT_EQ(instrument.setParameter(40u, 1.0), ScpiError::IllegalParameterValue);
    // Index 12 is past the last of the twelve NEL parameters.
    EXPECT_FALSE(instrument.parameter(12u));
    // The three failed sets above each queued one error.
    EXPECT_EQ(instrument.executeLine("SYST:ERR:COUN?"), std::string("3"));
}

TEST_F(NelRegisterBlock, ResetRestoresSettingsButKeepsTheHostsDriverVersion)
{
    BlockWriter writer;
    writer.bits((1u << 0) | (1u << 1) | (1u << 3));
    // Bit 0 writes 260 at offset 4. It survives *RST, while the frequency and the output go back
    // to 1e9 and 0.
    writer.word(4, 260);
    writer.real(8, 7e9);
    writer.word(24, 1);
    instrument.writeRegisterBlock(writer.block.data(), writer.block.size());
    instrument.executeLine("*RST");
    EXPECT_EQ(instrument.parameter(0u), sim::ParameterValue(std::uint32_t{260}));
    EXPECT_EQ(instrument.executeLine("FREQ?;OUTP?"), std::string("1000000000;0"));
}

// --- identity --------------------------------------------------------------------------------------

TEST(Identity, FieldsAndOverride)
{
    sim::Identity identity = sim::defaultIdentity(InstrumentType::Vor);
    identity.maker = "Maker";
    identity.model = "VOR200";
    identity.serial = "42";
    identity.firmware = "01.2-3.20.400";
    // The reply joins maker, model, SIM1000/ plus the serial, and firmware with commas.
    EXPECT_EQ(sim::idnReply(identity), "Maker,VOR200,SIM1000/42,01.2-3.20.400");
    identity.idnOverride = "anything at all";
    // Once idnOverride is set, it is returned verbatim.
    EXPECT_EQ(sim::idnReply(identity), "anything at all");
    // The type word matches in any case but refuses extra letters.
    EXPECT_EQ(sim::parseTypeWord("vor"), InstrumentType::Vor);
    EXPECT_FALSE(sim::parseTypeWord("VORX"));
}

// --- explicit-read sessions -----------------------------------------------------------------------

TEST(ScpiSession, ReportsQueryErrorsThatAStreamCannotShow)
{
    sim::Instrument instrument(sim::defaultIdentity(InstrumentType::Nel));
    sim::ScpiSession session(instrument);

    // The read with nothing pending queues -420, Query UNTERMINATED.
    EXPECT_FALSE(session.read());  // nothing asked
    session.write("FREQ?");
    // Writing a new query before reading the previous reply discards the FREQ? answer and queues
    // -410.
    session.write("POW?");  // the frequency reply was never read
    EXPECT_EQ(session.read(), std::string("-30\n"));
    session.write("OUTP ON");
    // A command without a query leaves no reply pending. ESR 4 then shows the query errors.
    EXPECT_FALSE(session.replyPending());
    EXPECT_EQ(instrument.executeLine("*ESR?;SYST:ERR:ALL?"),
              std::string("4;-420,\"Query UNTERMINATED\",-410,\"Query INTERRUPTED\""));
}

// --- several threads ---------------------------------------------------------------------------------

TEST(InstrumentThreads, EachLineRunsAsAWhole)
{
    sim::Instrument instrument(sim::defaultIdentity(InstrumentType::Nel));
    // Each thread sets and reads back its own frequency in one line, so a mismatch would mean
    // another line ran in between. Meanwhile it also uses the register block and parameter 3.
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string frequency = std::to_string(1000000000 + t * 1000000 + i);
                if (instrument.executeLine(":FREQ " + frequency + ";:FREQ?") != frequency)
                    ++mismatches[t];
                // The register path at the same time.
                BlockWriter writer;
                writer.bits(1u << 2);
                writer.real(16, -t - 1.0);
                instrument.writeRegisterBlock(writer.block.data(), writer.block.size());
                instrument.registerBlock();
                // i & 1 is always 0 or 1, a valid state, so no call adds an error and the count at
                // the end must be 0.
                instrument.setParameter(3u, std::uint32_t(i & 1));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(instrument.executeLine("SYST:ERR:COUN?"), std::string("0"));
}

}  // namespace
