// The portable instrument side of the simulated PCIe driver: line assembly with definite-length
// blocks, the configuration text, FIFO positions, block consumption and the PCIe texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/instrument.h"
#include "model/parameter_table.h"
#include "pcie/block_consumer.h"
#include "pcie/driver_abi.h"
#include "pcie/fifo_position.h"
#include "pcie/host_command_queue.h"
#include "pcie/message_assembler.h"
#include "pcie/node_config.h"
#include "pcie/pcie_commands.h"
#include "pcie/pcie_instrument.h"
#include "pcie/record_log.h"

namespace {

using simpcie::MessageAssembler;

// Turns assembled lines into plain strings for comparison; an overrun line is replaced by
// "<overrun>" so a dropped line can be told from an empty one.
std::vector<std::string> texts(const std::vector<MessageAssembler::Line>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line.overrun ? std::string("<overrun>") : line.bytes);
    return out;
}

// Feeds the pieces in order into one assembler, so a line split across pieces appears once, in the
// results of the piece holding its line feed, and a last piece without one leaves its bytes
// pending.
std::vector<std::string> feedAll(MessageAssembler& assembler, const std::vector<std::string>& pieces)
{
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        for (const std::string& text : texts(assembler.feed(piece)))
            out.push_back(text);
    }
    return out;
}

// --- line assembly -------------------------------------------------------------------------------

TEST(MessageAssembler, CutsLinesAndKeepsBlockBytesRaw)
{
    // "#14" announces one length digit and four data bytes, so the line feed, quote and '#' after
    // it are data; only the appended line feed ends the line, whose text is the first 29
    // characters.
    const std::string blockWithLineFeed = std::string(":GEN:NBIT \"x\",0,0,0,0,#14\x85\n\"#", 29) + "\n";
    // In the split case "#2", "1" and "0" announce ten bytes, "01234\n6789", so the line feed
    // among them is data and the line ends only at the line feed after them.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines in one piece", {"*IDN?\n*OPC?\n"}, {"*IDN?", "*OPC?"}},
        {"a line in pieces", {"*ID", "N", "?\n"}, {"*IDN?"}},
        {"no line feed yet", {"*IDN?"}, {}},
        {"empty line", {"\n"}, {""}},
        {"block holding a line feed and a quote", {blockWithLineFeed}, {blockWithLineFeed.substr(0, 29)}},
        {"block split across pieces",
         {"A #2", "1", "0", std::string("01234\n678"), "9\nB\n"},
         {"A #21001234\n6789", "B"}},
        {"quoted '#' is no block", {"X \"#15\"\nY\n"}, {"X \"#15\"", "Y"}},
        {"'#H' is no block", {"X #H1F\n"}, {"X #H1F"}},
        {"'#0' is no block", {"X #0\nY\n"}, {"X #0", "Y"}},
        {"block length of zero", {"X #10\nY\n"}, {"X #10", "Y"}},
        {"open string ends at the line feed", {"X \"abc\nY\n"}, {"X \"abc", "Y"}},
        {"block header cut by a letter", {"X #2a\n"}, {"X #2a"}},
    };
    for (const auto& c : cases) {
        // A new assembler per case so no pending bytes carry over.
        MessageAssembler assembler;
        EXPECT_EQ(feedAll(assembler, c.pieces), c.lines) << c.name;
    }
}

TEST(MessageAssembler, DropsALineLongerThanTheBoundAndGoesOn)
{
    // The bound is 8 bytes: a line of exactly 8 is kept, one of 9 is reported as an overrun, and
    // the line after it is assembled normally.
    MessageAssembler assembler(8);
    EXPECT_EQ(feedAll(assembler, {"12345678\n", "123456789\n", "ok\n"}),
              (std::vector<std::string>{"12345678", "<overrun>", "ok"}));
    // A block longer than the bound is not followed: the next line feed ends the lost line.
    EXPECT_EQ(feedAll(assembler, {"#220\nnext\n"}), (std::vector<std::string>{"<overrun>", "next"}));
}

// --- configuration -------------------------------------------------------------------------------

TEST(NodeConfig, ReadsEveryKey)
{
    // '#' begins a comment line, entries end at a line break or at a ';' outside quotes (the
    // quoted name keeps its own ';'), and node names and types are matched without regard to case,
    // as "PAX3" and "nel" show.
    std::string error;
    const auto nodes = simpcie::parseNodeConfig(
        "# bus of the test\n"
        "pax0 type=PAX serial=100001 firmware=3.20.348 name=\"Pax one; left\" attention=ascii:1\n"
        "  PAX3 type=nel serial=100123 firmware=4.1-3.05.100 maker=Acme model=NEL-X attention=block:85000000 ; "
        "ep type=VOR idn=\"A,B,C/7,D\"",
        error);
    ASSERT_TRUE(nodes) << error;
    ASSERT_EQ(nodes->size(), 3u);
    const simpcie::NodeConfig& pax = (*nodes)[0];
    // The slot is the number in the node name.
    EXPECT_EQ(pax.slot, 0);
    EXPECT_EQ(pax.identity.type, sim::InstrumentType::Pax);
    EXPECT_EQ(pax.identity.serial, "100001");
    EXPECT_EQ(pax.symbolicName, "Pax one; left");
    EXPECT_EQ(pax.attention.form, simpcie::AttentionForm::Ascii);
    EXPECT_EQ(pax.attention.bytes, "1");
    const simpcie::NodeConfig& nel = (*nodes)[1];
    EXPECT_EQ(nel.slot, 3);
    EXPECT_EQ(nel.identity.type, sim::InstrumentType::Nel);
    // maker and model replace the first two fields of the identification reply, while serial and
    // firmware fill the rest.
    EXPECT_EQ(sim::idnReply(nel.identity), "Acme,NEL-X,SIM1000/100123,4.1-3.05.100");
    // With no name given, the name is the type followed by the serial.
    EXPECT_EQ(nel.symbolicName, "NEL100123");
    EXPECT_EQ(nel.attention.form, simpcie::AttentionForm::Block);
    // The block value is hex digits, two per byte, so "85000000" gives four bytes.
    EXPECT_EQ(nel.attention.bytes, std::string("\x85\x00\x00\x00", 4));
    const simpcie::NodeConfig& vor = (*nodes)[2];
    // "ep" names the endpoint, which gets its own slot constant instead of a number.
    EXPECT_EQ(vor.slot, simpcie::kEndpointSlot);
    // idn= replaces the whole identification reply.
    EXPECT_EQ(sim::idnReply(vor.identity), "A,B,C/7,D");
    // Without attention= the value is the ASCII text "0".
    EXPECT_EQ(vor.attention.bytes, "0");
}

// Each text must be refused and its reason must contain the given substring. Paired with
// TakesTheLongestValuesAllowed the limits are: serial 9 digits kept and 10 refused, name 99 and
// 100, idn 255 and 256, ASCII attention 64 and 65, block attention 64 hex digits kept, 66 and a
// single digit refused.
TEST(NodeConfig, RefusesMalformedEntriesWithTheReason)
{
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"pax16 type=PAX", "unknown node 'pax16'"},
        {"pax01 type=PAX", "unknown node"},
        {"type=PAX", "must start with the node"},
        {"pax0 serial=1", "type is missing"},
        {"pax0 type=XYZ", "type must be"},
        {"pax0 type=PAX colour=red", "unknown key 'colour'"},
        {"pax0 type=PAX loose", "is not key=value"},
        {"pax0 type=PAX\npax0 type=NEL", "entry 2: node 'pax0' given twice"},
        {"pax0 type=PAX serial=1234567890", "serial"},
        {"pax0 type=PAX serial=12a", "serial"},
        {"pax0 type=PAX firmware=1,2", "firmware"},
        {"pax0 type=PAX name=" + std::string(100, 'n'), "name"},
        {"pax0 type=PAX idn=" + std::string(256, 'i'), "idn"},
        {"pax0 type=PAX attention=ascii:", "attention"},
        {"pax0 type=PAX attention=ascii:" + std::string(65, '1'), "attention"},
        {"pax0 type=PAX attention=block:8", "attention"},
        {"pax0 type=PAX marker=maybe", "marker must be on or off"},
        {"pax0 type=PAX attention=block:zz", "attention"},
        {"pax0 type=PAX attention=block:" + std::string(66, '0'), "attention"},
        {"pax0 type=PAX attention=binary:1", "attention"},
        {"pax0 type=PAX name=\"open", "unterminated quote"},
        {"pax0 type=PAX name=\"open\nnext\"", "unterminated quote"},
        {std::string(simpcie::kMaxConfigBytes + 1, ' '), "longer than"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(simpcie::parseNodeConfig(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    }
}

// The key help is written from the parser's table: every key it names is taken (a bad value
// draws that key's own complaint, not "unknown key"), and the README carries the same text.
TEST(NodeConfig, KeyHelpNamesExactlyTheKeysTaken)
{
    // Help lines indented by at most two spaces start a key written as key=...; lines indented
    // deeper continue the text of the key above.
    const std::string help = simpcie::nodeConfigKeyHelp();
    std::istringstream lines(help);
    std::string line;
    std::vector<std::string> keys;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start > 2)
            continue;  // a continuation of the help above
        const std::size_t equals = line.find('=');
        ASSERT_NE(start, std::string::npos) << line;
        ASSERT_NE(equals, std::string::npos) << line;
        keys.push_back(line.substr(start, equals - start));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "serial", "firmware", "maker", "model", "idn", "name",
                                              "attention", "marker"}));
    for (const std::string& key : keys) {
        std::string error;
        // Three hundred commas make a bad value for every key, so each key must be recognised and
        // draw its own complaint, naming the key, instead of "unknown key".
        const std::string text = "pax0 type=PAX " + key + "=" + std::string(300, ',');
        EXPECT_FALSE(simpcie::parseNodeConfig(text, error)) << key;
        EXPECT_EQ(error.find("unknown key"), std::string::npos) << key << " gave: " << error;
        EXPECT_NE(error.find(key), std::string::npos) << key << " gave: " << error;
    }

    std::string error;
    // The unknown-key refusal must list every key the help names.
    EXPECT_FALSE(simpcie::parseNodeConfig("pax0 type=PAX colour=red", error));
    for (const std::string& key : keys)
        EXPECT_NE(error.find(key), std::string::npos) << "the refusal should list the keys: " << error;

    std::ifstream readme(SIMPCIE_README);
    ASSERT_TRUE(readme) << SIMPCIE_README;
    std::stringstream content;
    content << readme.rdbuf();
    // The README must hold the help text verbatim as a fenced block between the keys markers, so
    // changing the parser's key table without the README fails here.
    EXPECT_NE(content.str().find("<!-- keys -->\n```\n" + help + "```\n<!-- /keys -->"), std::string::npos)
        << "sim/pcie/README.md should list the keys as the simulator does:\n"
        << help;
}

TEST(NodeConfig, TakesTheLongestValuesAllowed)
{
    std::string error;
    // attention is given twice and the later block form is kept: 64 hex digits make 32 bytes.
    const auto nodes = simpcie::parseNodeConfig(
        "pax15 type=VOR serial=123456789 name=" + std::string(99, 'n') + " attention=ascii:" + std::string(64, '1') +
            " idn=" + std::string(255, 'i') + " attention=block:" + std::string(64, 'f'),
        error);
    ASSERT_TRUE(nodes) << error;
    // pax15 is the highest numbered slot.
    EXPECT_EQ((*nodes)[0].slot, 15);
    EXPECT_EQ((*nodes)[0].attention.bytes.size(), 32u);
}

TEST(NodeConfig, KnowsTheNodeNames)
{
    const struct {
        const char* path;
        int slot;  // -1: not a node
    } cases[] = {
        {"/dev/pax0", 0},   {"/dev/pax9", 9},   {"/dev/pax10", 10},    {"/dev/pax15", 15}, {"/dev/pcie_ep", 16},
        {"/dev/pax16", -1}, {"/dev/pax03", -1}, {"/dev/pax", -1},      {"/dev/pax1x", -1}, {"/dev/pax100", -1},
        {"dev/pax0", -1},   {"/dev/PAX0", -1},  {"/dev/pcie_ep0", -1}, {"/dev/null", -1},  {"", -1},
    };
    // Every accepted path maps back to itself through nodePath; leading zeros, upper case, a
    // missing slash or extra characters give no slot.
    for (const auto& c : cases) {
        const std::optional<int> slot = simpcie::slotForPath(c.path);
        EXPECT_EQ(slot.value_or(-1), c.slot) << c.path;
        if (slot) {
            EXPECT_EQ(simpcie::nodePath(*slot), c.path);
        }
    }
    // A null path gives no slot.
    EXPECT_FALSE(simpcie::slotForPath(nullptr));
}

// --- FIFO positions ------------------------------------------------------------------------------

TEST(FifoPosition, RegisterBlocksWalkTheRingAndWrap)
{
    constexpr std::uint32_t kBlock = 256;
    std::vector<std::uint32_t> starts;
    std::uint32_t position = 0;
    // Starting at 0 in 256-byte steps reaches 0, 256, ..., 3584, fifteen starts in all; the step
    // after 3584 returns to 0 because a block at 3840 would end at 4096.
    do {
        starts.push_back(position);
        EXPECT_TRUE(simpcie::isBlockStart(position, kBlock)) << position;
        position = simpcie::nextBlockPosition(position, kBlock);
    } while (position != 0 && starts.size() < 100);
    ASSERT_EQ(starts.size(), 15u);
    EXPECT_EQ(starts.back(), 3584u);
    EXPECT_FALSE(simpcie::isBlockStart(3840, kBlock));  // would end at 4096, past the FIFO

    // The same rule for other sizes: a block never ends exactly at the FIFO's end.
    EXPECT_EQ(simpcie::nextBlockPosition(3800, 100), 3900u);
    // For 100 and 40 bytes the steps from 3800 and 3960 are still taken, while those from 3900 and
    // 4000 wrap to 0.
    EXPECT_EQ(simpcie::nextBlockPosition(3900, 100), 0u);
    EXPECT_EQ(simpcie::nextBlockPosition(4000, 40), 0u);
    EXPECT_EQ(simpcie::nextBlockPosition(3960, 40), 4000u);
    // A size of zero never marks a block start.
    EXPECT_FALSE(simpcie::isBlockStart(0, 0));
}

// --- block consumption ---------------------------------------------------------------------------

class BlockConsumer : public ::testing::Test {
protected:
    // The bit number is the parameter index read back with nel.parameter(): bit 1 selects
    // parameter 1, bit 3 parameter 3.
    static constexpr std::uint32_t kFrequencyBit = 1u << 1;  // Nel: frequency, double at 8
    static constexpr std::uint32_t kRfStateBit = 1u << 3;    // Nel: RF state, word at 24

    // Blocks live in the FIFO area that starts kFifoOffset bytes into the page, so a FIFO position
    // becomes an address by adding both.
    std::uint8_t* block(std::uint32_t position) { return page + simpcie::kFifoOffset + position; }
    void put32(std::uint32_t position, std::size_t offset, std::uint32_t value)
    {
        // memcpy reaches unaligned offsets without breaking aliasing rules; values are kept in
        // host byte order.
        std::memcpy(block(position) + offset, &value, sizeof value);
    }
    void putDouble(std::uint32_t position, std::size_t offset, double value)
    {
        std::memcpy(block(position) + offset, &value, sizeof value);
    }
    std::uint32_t get32(const std::uint8_t* bytes, std::size_t offset)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
    double getDouble(std::uint32_t position, std::size_t offset)
    {
        double value = 0;
        std::memcpy(&value, block(position) + offset, sizeof value);
        return value;
    }
    // The host message word selects what consumeBlock does with the block: zero, as the zeroed
    // page leaves it, gives a Set, and the query, capability and other values give the kinds
    // tested below.
    void setHostMessage(std::uint32_t message) { std::memcpy(page + simpcie::kHostMessageOffset, &message, 4); }

    // Zero-filled, so mask words, values and the host message are 0 unless a test writes them.
    alignas(4096) std::uint8_t page[simpcie::kPageSize] = {};
    sim::Instrument nel{sim::defaultIdentity(sim::InstrumentType::Nel)};
};

// Only parameters whose bit is set in the mask word at offset 0 are applied: the frequency at 8 is
// taken, the RF state word at 24 is ignored and stays 0. The next position, 256 + 256 = 512, is
// both returned and stored as the device read position in the page.
TEST_F(BlockConsumer, SetAppliesTheMarkedParametersOnly)
{
    put32(256, 0, kFrequencyBit);
    putDouble(256, 8, 2.5e9);
    put32(256, 24, 1);  // not marked
    const simpcie::BlockOutcome outcome = simpcie::consumeBlock(page, 256, nel);
    EXPECT_EQ(outcome.kind, simpcie::BlockOutcome::Kind::Set);
    EXPECT_EQ(outcome.nextPosition, 512u);
    EXPECT_EQ(get32(page, simpcie::kDeviceReadPositionOffset), 512u);
    EXPECT_EQ(std::get<double>(*nel.parameter(1)), 2.5e9);
    EXPECT_EQ(std::get<std::uint32_t>(*nel.parameter(3)), 0u);
}

TEST_F(BlockConsumer, RefusedValueGoesToTheErrorQueue)
{
    put32(0, 0, kFrequencyBit);
    // The block at position 0 marks the frequency with a value of 1.0, and the refusal shows up as
    // -222 in the model's own error queue.
    putDouble(0, 8, 1.0);  // below the range
    simpcie::consumeBlock(page, 0, nel);
    EXPECT_EQ(nel.executeLine(":SYST:ERR?").value_or(""), "-222,\"Data out of range\"");
}

TEST_F(BlockConsumer, QueryIsAnsweredInPlaceAndTheMessageCleared)
{
    nel.setParameter(1u, 3e9);
    nel.setParameter(3u, std::uint32_t{1});
    // Filling the block with 0xEE shows which bytes the answer overwrites.
    std::memset(block(3584), 0xEE, sim::kRegisterBlockSize);
    put32(3584, 0, kFrequencyBit);
    setHostMessage(simpcie::ControlMessageQuery);
    // A query writes the current value of each marked parameter into the block, leaves the other
    // bytes untouched and sets the host message to kHostMessageSet.
    const simpcie::BlockOutcome outcome = simpcie::consumeBlock(page, 3584, nel);
    EXPECT_EQ(outcome.kind, simpcie::BlockOutcome::Kind::Query);
    EXPECT_EQ(getDouble(3584, 8), 3e9);
    EXPECT_EQ(get32(block(3584), 24), 0xEEEEEEEEu);  // RF state was not asked for
    EXPECT_EQ(get32(page, simpcie::kHostMessageOffset), simpcie::kHostMessageSet);
    EXPECT_EQ(outcome.nextPosition, 0u);                        // the last block of the ring
    EXPECT_EQ(std::get<std::uint32_t>(*nel.parameter(3)), 1u);  // a query changes nothing
}

TEST_F(BlockConsumer, CapabilityMarkerAndMaskFollowTheMaskWord)
{
    setHostMessage(simpcie::ControlMessageQueryCapabilities);
    // The answer is a marker word at kCapabilityAnswerOffset followed by the instrument's
    // parameter mask; for Nel that mask is 0xFFF, its twelve low bits.
    const simpcie::BlockOutcome outcome = simpcie::consumeBlock(page, 0, nel);
    EXPECT_EQ(outcome.kind, simpcie::BlockOutcome::Kind::Capabilities);
    EXPECT_EQ(get32(block(0), simpcie::kCapabilityAnswerOffset), 0x1F2E3C4Bu);
    EXPECT_EQ(get32(block(0), simpcie::kCapabilityAnswerOffset + 4), sim::parameterMask(sim::InstrumentType::Nel));
    EXPECT_EQ(get32(block(0), simpcie::kCapabilityAnswerOffset + 4), 0xFFFu);
}

TEST_F(BlockConsumer, CapabilityMaskAloneWithoutTheMarker)
{
    put32(0, simpcie::kCapabilityAnswerOffset + 4, 0xA5A5A5A5u);
    setHostMessage(simpcie::ControlMessageQueryCapabilities);
    // With the last argument false the marker is left out: the mask takes the marker's place and
    // the word after it keeps the value written before.
    simpcie::consumeBlock(page, 0, nel, false);
    EXPECT_EQ(get32(block(0), simpcie::kCapabilityAnswerOffset), 0xFFFu);
    EXPECT_EQ(get32(block(0), simpcie::kCapabilityAnswerOffset + 4), 0xA5A5A5A5u);
}

TEST_F(BlockConsumer, ControlMessageLeavesTheBlockAlone)
{
    std::memset(block(0), 0x5A, sim::kRegisterBlockSize);
    put32(0, 0, kFrequencyBit);
    setHostMessage(7);
    // An unknown host message, 7 here, gives a Control outcome carrying that value: the block is
    // neither applied to the model nor written, and the host message word is cleared to 0.
    const simpcie::BlockOutcome outcome = simpcie::consumeBlock(page, 0, nel);
    EXPECT_EQ(outcome.kind, simpcie::BlockOutcome::Kind::Control);
    EXPECT_EQ(outcome.hostMessage, 7u);
    EXPECT_EQ(get32(block(0), 4), 0x5A5A5A5Au);
    EXPECT_NE(std::get<double>(*nel.parameter(1)), getDouble(0, 8));
    EXPECT_EQ(get32(page, simpcie::kHostMessageOffset), 0u);
}

// --- PCIe texts ----------------------------------------------------------------------------------

TEST(PcieTexts, HeadersMatchInShortAndLongForm)
{
    // The pattern's upper-case letters are its short form and all its letters the long form, so a
    // length in between (":GENE") fails and an all-upper-case pattern such as PCIE has only its
    // full form. Case in the typed text and a leading colon do not matter; a '?' must be on both
    // or neither, and trailing text or an empty header fails.
    const struct {
        const char* typed;
        const char* pattern;
        bool match;
    } cases[] = {
        {":GEN:NBIT?", ":GENeric:NBIT?", true},
        {"gen:nbit?", ":GENeric:NBIT?", true},
        {":GENERIC:NBIT?", ":GENeric:NBIT?", true},
        {":GENE:NBIT?", ":GENeric:NBIT?", false},
        {":GEN:NBIT", ":GENeric:NBIT?", false},
        {":GEN:NBIT?", ":GENeric:NBIT", false},
        {"GEN:SEL", ":GENeric:SELect", true},
        {":EXT:PCIe:NEIG", ":EXT:PCIE:NEIG", true},
        {":EXT:PCI:NEIG", ":EXT:PCIE:NEIG", false},
        {"SNAM?", "SNAM?", true},
        {":snam?", "SNAM?", true},
        {"SNAM", "SNAM?", false},
        {":GEN:NBIT?:X", ":GENeric:NBIT?", false},
        {"", "SNAM?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(simpcie::headerMatches(c.typed, c.pattern), c.match) << c.typed << " / " << c.pattern;
}

TEST(PcieTexts, NamedFieldsAreCheckedFieldByField)
{
    using sim::ScpiError;
    // Arguments are a quoted name followed by count comma-separated integers, plus, when withValue
    // is set, one value taken raw after the next comma with its leading spaces and any block
    // header, quotes or commas. Spaces around commas are allowed before the value, and a doubled
    // quote stands for one quote in the name.
    const struct {
        const char* arguments;
        std::size_t count;
        bool withValue;
        ScpiError error;
        const char* value;
    } cases[] = {
        {" \"IdPNelAttentionBits\",0,0,0,0", 4, false, ScpiError::NoError, ""},
        {"\"a\"\"b\" , 1 , 2", 2, false, ScpiError::NoError, ""},
        {"\"n\",0,0,0,0,#14\x85,\"x", 4, true, ScpiError::NoError, "#14\x85,\"x"},
        {"\"n\",0,0,0,0, 1,0", 4, true, ScpiError::NoError, " 1,0"},
        {"", 4, false, ScpiError::MissingParameter, ""},
        {"n,0", 1, false, ScpiError::DataTypeError, ""},
        {"\"n,0", 1, false, ScpiError::InvalidStringData, ""},
        {"\"n\",0,0", 4, false, ScpiError::MissingParameter, ""},
        {"\"n\",0,0,0,0,0", 4, false, ScpiError::ParameterNotAllowed, ""},
        {"\"n\",0,x,0,0", 4, false, ScpiError::NumericDataError, ""},
        {"\"n\" 0", 1, false, ScpiError::SyntaxError, ""},
        {"\"n\",0,0,0,0", 4, true, ScpiError::MissingParameter, ""},
        {"\"n\",0,0,0,0,", 4, true, ScpiError::MissingParameter, ""},
    };
    for (const auto& c : cases) {
        simpcie::NamedFields fields;
        EXPECT_EQ(simpcie::parseNamedFields(c.arguments, c.count, c.withValue, fields), c.error) << c.arguments;
        if (c.error == ScpiError::NoError) {
            EXPECT_EQ(fields.fields.size(), c.count) << c.arguments;
            EXPECT_EQ(fields.value, c.value) << c.arguments;
        }
    }
    simpcie::NamedFields fields;
    // "a""b" gives the name a"b, and the single field may be negative.
    ASSERT_EQ(simpcie::parseNamedFields("\"a\"\"b\",-3", 1, false, fields), ScpiError::NoError);
    EXPECT_EQ(fields.name, "a\"b");
    EXPECT_EQ(fields.fields, std::vector<long>{-3});
}

TEST(PcieTexts, AttentionValuesRoundTrip)
{
    // ASCII values lose surrounding spaces and the carriage return; a block value keeps exactly
    // the bytes its header announces ("#210" gives ten) and drops anything after them, and the
    // reply writes the stored bytes back in the same form followed by a line feed.
    const struct {
        std::string written;
        simpcie::AttentionForm form;
        std::string bytes;
        std::string reply;
    } cases[] = {
        {"1", simpcie::AttentionForm::Ascii, "1", "1\n"},
        {" 0,5 \r", simpcie::AttentionForm::Ascii, "0,5", "0,5\n"},
        {std::string("#14\x05\n\0\0", 7), simpcie::AttentionForm::Block, std::string("\x05\n\0\0", 4),
         std::string("#14\x05\n\0\0\n", 8)},
        {"#210" + std::string(10, 'x') + "tail", simpcie::AttentionForm::Block, std::string(10, 'x'),
         "#210" + std::string(10, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        const std::optional<simpcie::AttentionValue> value = simpcie::parseAttentionValue(c.written);
        ASSERT_TRUE(value) << c.written;
        EXPECT_EQ(value->form, c.form) << c.written;
        EXPECT_EQ(value->bytes, c.bytes) << c.written;
        EXPECT_EQ(simpcie::attentionReply(*value), c.reply) << c.written;
    }
    // A block shorter than announced, a header without all its length digits and a value of spaces
    // only are refused.
    for (const char* cut : {"#14\x05", "#2", "#21", "  "})
        EXPECT_FALSE(simpcie::parseAttentionValue(cut)) << cut;
}

class PcieInstrumentTexts : public ::testing::Test {
protected:
    // Parses a one-entry configuration and returns its first node; a parse failure is recorded as
    // a failed expectation and a default NodeConfig is returned so the test can go on.
    static simpcie::NodeConfig config(const char* text)
    {
        std::string error;
        auto nodes = simpcie::parseNodeConfig(text, error);
        EXPECT_TRUE(nodes) << error;
        return nodes ? (*nodes)[0] : simpcie::NodeConfig{};
    }

    // Reads the next entry of the model's error queue through an ordinary SYST:ERR? line.
    std::string nextError(simpcie::PcieInstrument& instrument)
    {
        return instrument.model().executeLine(":SYST:ERR?").value_or("");
    }
};

TEST_F(PcieInstrumentTexts, AnswersNameAndAttentionBitsAndTakesTheWriteBack)
{
    // The name query answers the configured name with a line feed, and NBIT? on this type's
    // attention bits answers the configured four bytes as a "#14" block.
    simpcie::PcieInstrument pax(config("pax0 type=PAX serial=100001 name=\"Left Pax\" attention=block:85000000"));
    EXPECT_EQ(pax.handleLine("SNAM?").value_or("-"), "Left Pax\n");
    EXPECT_EQ(pax.handleLine(":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0").value_or("-"),
              std::string("#14\x85\0\0\0\n", 8));

    // The host clears the bond bit and writes the whole reply back behind the command.
    const std::string writeBack =
        std::string(":GEN:NBIT \"IdPLumaxAttentionBits\",0,0,0,0,") + std::string("#14\x05\0\0\0", 7);
    // The write-back gives no reply and no error and changes what the next NBIT? returns.
    EXPECT_FALSE(pax.handleLine(writeBack));
    EXPECT_EQ(pax.handleLine(":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0").value_or("-"),
              std::string("#14\x05\0\0\0\n", 8));
    EXPECT_EQ(nextError(pax), "0,\"No error\"");
    // The write-back is the third recorded line, after SNAM? and the first NBIT?, and is kept with
    // its raw block bytes.
    EXPECT_EQ(pax.withRecords([](const simpcie::InstrumentRecords& r) { return r.lines.at(2).value_or(""); }),
              writeBack);
}

// The ASCII form accepts the write-back with a trailing carriage return; a name of another type is
// refused with -224, and a block written to an ASCII value with -104, leaving the stored bytes at
// "0".
TEST_F(PcieInstrumentTexts, AsciiAttentionBitsOfItsOwnTypeOnly)
{
    simpcie::PcieInstrument nel(config("pax3 type=NEL attention=ascii:1"));
    EXPECT_EQ(nel.handleLine(":GEN:NBIT? \"IdPNelAttentionBits\",0,0,0,0").value_or("-"), "1\n");
    EXPECT_FALSE(nel.handleLine(":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,0\r"));
    EXPECT_EQ(nel.handleLine(":GEN:NBIT? \"IdPNelAttentionBits\",0,0,0,0").value_or("-"), "0\n");

    EXPECT_FALSE(nel.handleLine(":GEN:NBIT? \"IdPLumaxAttentionBits\",0,0,0,0"));
    EXPECT_EQ(nextError(nel), "-224,\"Illegal parameter value\"");
    EXPECT_FALSE(nel.handleLine(":GEN:NBIT \"IdPNelAttentionBits\",0,0,0,0,#14\x01"));
    EXPECT_EQ(nextError(nel), "-104,\"Data type error\"");
    EXPECT_EQ(nel.withRecords([](const simpcie::InstrumentRecords& r) { return r.attention.bytes; }), "0");
}

TEST_F(PcieInstrumentTexts, RecordsLinkStateAndNeighbours)
{
    simpcie::PcieInstrument nel(config("pax1 type=NEL"));
    // The link state is absent until first written; 1 and 0 set it, and 2 is refused with -224
    // leaving it false.
    auto linkState = [&] { return nel.withRecords([](const simpcie::InstrumentRecords& r) { return r.linkState; }); };
    EXPECT_FALSE(linkState());
    EXPECT_FALSE(nel.handleLine("GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,1"));
    EXPECT_EQ(linkState(), std::optional<bool>(true));
    EXPECT_FALSE(nel.handleLine("GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,0"));
    EXPECT_EQ(linkState(), std::optional<bool>(false));
    EXPECT_FALSE(nel.handleLine("GEN:SEL \"IdPNelRemoteControlPcieLinkState\",0,0,0,0,2"));
    EXPECT_EQ(linkState(), std::optional<bool>(false));
    EXPECT_EQ(nextError(nel), "-224,\"Illegal parameter value\"");

    // Any other parameter name is the model's own generic command.
    EXPECT_FALSE(nel.handleLine(":GEN:SEL \"IdPNelRfState\",1"));
    EXPECT_EQ(std::get<std::uint32_t>(*nel.model().parameter(3)), 1u);

    // The neighbour text is recorded as written after the header, quotes included.
    EXPECT_FALSE(nel.handleLine(":EXT:PCIe:NEIG \"PAX,Left Pax,100001,0\",\"VOR,VOR100777,100777,1\""));
    EXPECT_EQ(nel.withRecords([](const simpcie::InstrumentRecords& r) { return r.neighbourText; }),
              std::optional<std::string>("\"PAX,Left Pax,100001,0\",\"VOR,VOR100777,100777,1\""));

    // The host's scan reply is recorded but is no SCPI error.
    EXPECT_FALSE(nel.handleLine("SPHC01:\"PAX,Left Pax,100001,0\""));
    EXPECT_EQ(nextError(nel), "0,\"No error\"");
}

TEST_F(PcieInstrumentTexts, PassesOtherLinesToTheModelAndCanStaySilentToIdentification)
{
    // Carriage returns are stripped and replies gain a line feed; with the silent switch set the
    // identification query gets no answer even in lower case with spaces around it, while other
    // queries still answer and all four lines are recorded.
    simpcie::PcieInstrument vor(config("pax2 type=VOR serial=100777 firmware=3.30.1"));
    EXPECT_EQ(vor.handleLine("*IDN?\r").value_or("-"), "Brantel,VOR,SIM1000/100777,3.30.1\n");
    EXPECT_EQ(vor.handleLine(":FREQ 2GHz;:FREQ?").value_or("-"), "2000000000\n");
    vor.setFaults(SIMPCIE_FAULT_SILENT_IDN);
    EXPECT_FALSE(vor.handleLine(" *idn? "));
    EXPECT_EQ(vor.handleLine("*OPC?").value_or("-"), "1\n");
    EXPECT_EQ(vor.withRecords([](const simpcie::InstrumentRecords& r) { return r.lines.size(); }), 4u);
}

// --- bounded records and queues ------------------------------------------------------------------

TEST(Bounds, RecordLogKeepsTheNewestEntries)
{
    // A log bounded to three entries: adding five drops the two oldest and counts them; index 0 is
    // the oldest entry kept and an index past the end gives nothing.
    simpcie::TextLog log(3);
    for (const char* entry : {"a", "b", "c", "d", "e"})
        log.add(entry);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.dropped(), 2u);
    EXPECT_EQ(log.at(0).value_or(""), "c");
    EXPECT_EQ(log.at(2).value_or(""), "e");
    EXPECT_FALSE(log.at(3));
}

TEST(Bounds, HostCommandQueueRefusesLongTextsAndOverflow)
{
    // Texts longer than kMaxHostCommandLength and texts with an embedded NUL are both refused as
    // TooLong, while exactly the maximum length is taken. Once kMaxPendingHostCommands are queued
    // the next push is Full, and pop returns the oldest entry, the long one.
    simpcie::HostCommandQueue queue;
    EXPECT_EQ(queue.push(std::string(simpcie::kMaxHostCommandLength + 1, 'x')),
              simpcie::HostCommandQueue::Push::TooLong);
    EXPECT_EQ(queue.push(std::string("a\0b", 3)), simpcie::HostCommandQueue::Push::TooLong);
    EXPECT_EQ(queue.push(std::string(simpcie::kMaxHostCommandLength, 'x')), simpcie::HostCommandQueue::Push::Queued);
    for (std::size_t i = 1; i < simpcie::kMaxPendingHostCommands; ++i)
        EXPECT_EQ(queue.push("SPHC01:SCAN?"), simpcie::HostCommandQueue::Push::Queued);
    EXPECT_EQ(queue.push("SPHC01:SCAN?"), simpcie::HostCommandQueue::Push::Full);
    EXPECT_EQ(queue.pop().value_or("").size(), simpcie::kMaxHostCommandLength);
    EXPECT_EQ(queue.size(), simpcie::kMaxPendingHostCommands - 1);
}

}  // namespace
