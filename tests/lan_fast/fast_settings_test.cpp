// The fast-setting logic against a scripted client: what each export hands
// the client, what it caches, and what it reports back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FastSettings.h"
#include "VirtualInstrument.h"

namespace {

// Keeps a copy of one unit's offset and bytes, because a unit's pData points at the caller's
// memory, which may be gone after the call.
struct SentUnit {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// Records every call; answers as scripted.
struct ScriptedClient {
    // The fields up to controlResult script the answers. The fields after them record what the
    // code under test asked for.
    DEVICETYPE type = DEVICETYPE_NEL;
    bool registerChannel = true;
    int capabilityResult = 0;
    // The first word is the marker and the second a bit mask of supported settings by index. A
    // reply without the marker is read differently, as one test below shows.
    uint32_t capabilityWords[2] = {relaycore::kCapabilityMarker, 0};
    int transmitResult = 0;
    int queryResult = 0;
    std::vector<uint8_t> queryReply;  // copied when queryResult is 0
    int controlResult = 0;

    // Counts capability questions, so tests can prove whether a mask was cached.
    int capabilityQueries = 0;
    std::vector<std::vector<SentUnit>> transfers;
    struct Query {
        unsigned bits, offset, bytes;
    };
    std::vector<Query> queries;
    std::vector<unsigned> controlMessages;

    DEVICETYPE getDeviceType() const { return type; }
    bool supportsRegTransfer() const { return registerChannel; }
    // The reply words are copied only when the call succeeds and the register channel exists.
    // Otherwise data is left as the caller had it.
    int queryCapabilities(unsigned* data, unsigned nBytes)
    {
        ++capabilityQueries;
        if (capabilityResult == 0 && registerChannel)
            std::memcpy(data, capabilityWords, nBytes);
        return capabilityResult;
    }
    // Each call becomes one entry in transfers, holding its units in the order they were passed.
    int transmitReg(const TransmissionUnit* units, unsigned count)
    {
        std::vector<SentUnit> sent;
        for (unsigned i = 0; i < count; ++i) {
            const auto* data = static_cast<const uint8_t*>(units[i].pData);
            sent.push_back({units[i].nOffset, std::vector<uint8_t>(data, data + units[i].nByteCount)});
        }
        transfers.push_back(sent);
        return transmitResult;
    }
    // Records the mask bits, offset and size of each query. On success it copies nBytes of
    // queryReply, so queryReply must hold at least that many bytes.
    int queryReg(unsigned bits, char* data, unsigned offset, unsigned nBytes)
    {
        queries.push_back({bits, offset, nBytes});
        if (queryResult == 0 && registerChannel)
            std::memcpy(data, queryReply.data(), nBytes);
        return queryResult;
    }
    int transmitControlMessage(unsigned message)
    {
        controlMessages.push_back(message);
        return controlResult;
    }
};

// A client whose register path always exists has no supportsRegTransfer.
struct AlwaysConnectedClient {
    // With no supportsRegTransfer member, this client can serve only the
    // RegisterPath::AlwaysPresent flavour. Its capabilities carry the marker and bit 3 alone.
    int capabilityQueries = 0;
    DEVICETYPE getDeviceType() const { return DEVICETYPE_VOR; }
    int queryCapabilities(unsigned* data, unsigned)
    {
        ++capabilityQueries;
        data[0] = relaycore::kCapabilityMarker;
        data[1] = 1u << 3;
        return 0;
    }
    int transmitReg(const TransmissionUnit*, unsigned) { return 0; }
    int queryReg(unsigned, char*, unsigned, unsigned) { return 0; }
    int transmitControlMessage(unsigned) { return 0; }
};

using Session = relaycore::CVirtualInstrumentT<ScriptedClient, false>;
using Fast = relaycore::FastSettings<Session, relaycore::RegisterPath::MayBeAbsent>;

// The mask word goes at offset 0, and each parameter index has a fixed offset and type in the
// instrument's table.
constexpr unsigned kNelFrequency = 1;   // Real64 at 8
constexpr unsigned kNelRfState = 3;     // Int32 at 24
constexpr unsigned kNelPowOffs = 11;    // Real64 at 72, the last row
constexpr unsigned kNelPastTable = 20;  // beyond the terminating row 12

// Gives the value's bytes in host order, the form the client records them in.
template <class T>
std::vector<uint8_t> BytesOf(T value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class FastSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unique_ptr deletes the session if the ASSERT below returns early. Ownership passes
        // to the raw pointer only after AddSession succeeds.
        auto owned = std::make_unique<Session>(new ScriptedClient());
        handle = Session::AddSession(owned.get());
        ASSERT_GE(handle, 0);
        session = owned.release();
        // The masks are cleared so this test starts uncached, because a slot's caches outlive the
        // session held in it.
        Session::SetFastCommandBitmask(handle, 0);
        Session::SetFastQueryBitmask(handle, 0);
    }
    void TearDown() override
    {
        // The masks are cleared again after removal so the next test that gets this slot does not
        // inherit them. The session and its client are deleted last.
        Session::RemoveSession(handle);
        Session::SetFastCommandBitmask(handle, 0);
        Session::SetFastQueryBitmask(handle, 0);
        delete session;
    }
    ScriptedClient& client() { return *session->m_pClient; }
    ViSession vi() const { return static_cast<ViSession>(handle); }

    int handle = -1;
    Session* session = nullptr;
};

TEST_F(FastSettingsTest, CapabilityMaskIsLearnedOnceAndCachedPerKind)
{
    // The mask 0b1010 marks indexes 1 and 3, so index 2 reads 0. All three answers come from one
    // capability question.
    client().capabilityWords[1] = (1u << 1) | (1u << 3);
    ViUInt32 supported = 7;
    EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(Fast::SettingSupported(vi(), 2, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(Fast::SettingSupported(vi(), kNelRfState, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(client().capabilityQueries, 1);
    EXPECT_EQ(Session::GetFastCommandBitmask(handle), (1u << 1) | (1u << 3));

    // The query cache is separate and learned on its own.
    EXPECT_EQ(Fast::QuerySupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(client().capabilityQueries, 2);
}

TEST_F(FastSettingsTest, IdentifierUsesOnlyItsLowFiveBits)
{
    client().capabilityWords[1] = 1u << 5;
    for (ViUInt32 id : {5u, 37u, 69u}) {
        ViUInt32 supported = 0;
        EXPECT_EQ(Fast::SettingSupported(vi(), id, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 1u) << id;
    }
    ViUInt32 supported = 1;
    EXPECT_EQ(Fast::SettingSupported(vi(), 36, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 0u);
}

TEST_F(FastSettingsTest, ReplyWithoutMarkerMeansFirstSixSettingsAndNoQueries)
{
    client().capabilityWords[0] = 0x12345678;
    client().capabilityWords[1] = 0xFFFFFFFF;
    for (unsigned index = 0; index < 8; ++index) {
        ViUInt32 setting = 9, query = 9;
        EXPECT_EQ(Fast::SettingSupported(vi(), index, &setting), VI_SUCCESS);
        EXPECT_EQ(Fast::QuerySupported(vi(), index, &query), VI_SUCCESS);
        EXPECT_EQ(setting, index < 6 ? 1u : 0u) << index;
        EXPECT_EQ(query, 0u) << index;
    }
    // A learned query mask of 0 cannot be told from "not learned": asked every time.
    EXPECT_EQ(client().capabilityQueries, 1 + 8);
}

TEST_F(FastSettingsTest, WithoutRegisterChannelSettingCheckSaysNoAndCachesNothing)
{
    client().registerChannel = false;
    for (int call = 0; call < 3; ++call) {
        ViUInt32 supported = 5;
        EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
    }
    EXPECT_EQ(client().capabilityQueries, 0);
    EXPECT_EQ(Session::GetFastCommandBitmask(handle), 0u);
    // A channel that appears later is then asked.
    client().registerChannel = true;
    client().capabilityWords[1] = 1u << kNelFrequency;
    ViUInt32 supported = 0;
    EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
}

TEST_F(FastSettingsTest, FailedCapabilityQueryIsReportedAndNotCached)
{
    for (int failure : {1, static_cast<int>(VI_ERROR_IO)}) {
        client().capabilityResult = failure;
        ViUInt32 supported = 1;
        EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(Fast::QuerySupported(vi(), kNelFrequency, &supported), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(Session::GetFastCommandBitmask(handle), 0u);
        EXPECT_EQ(Session::GetFastQueryBitmask(handle), 0u);
    }
}

TEST_F(FastSettingsTest, ClosedSlotAnswersFromItsCacheAndOutOfRangeReadsZero)
{
    client().capabilityWords[1] = 1u << kNelFrequency;
    ViUInt32 supported = 0;
    ASSERT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
    // The cached command mask still answers for the removed slot.
    Session::RemoveSession(handle);  // the LAN library keeps the caches
    supported = 0;
    EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    // Handles past the session table answer 0 with VI_SUCCESS for both checks.
    for (ViSession outside : {ViSession{100}, ViSession{0x131211}, ViSession{0xFFFFFFFF}}) {
        supported = 1;
        EXPECT_EQ(Fast::SettingSupported(outside, kNelFrequency, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(Fast::QuerySupported(outside, kNelFrequency, &supported), VI_SUCCESS);
        EXPECT_EQ(supported, 0u);
    }
    Session::AddSession(session);  // back for TearDown
}

TEST_F(FastSettingsTest, NullFlagIsRefusedBeforeAnythingIsAsked)
{
    // A null flag pointer returns at once, with no capability question made.
    EXPECT_EQ(Fast::SettingSupported(vi(), kNelFrequency, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(Fast::QuerySupported(vi(), kNelFrequency, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(client().capabilityQueries, 0);
}

TEST_F(FastSettingsTest, SingleSetsSendMaskWordAndValueAtTheParameterOffset)
{
    EXPECT_EQ(Fast::SetReal64(vi(), kNelFrequency, 1.5e9), VI_SUCCESS);
    // Index 35 reduces to 3, so the RF state mask bit and offset 24 are used.
    EXPECT_EQ(Fast::SetInt32(vi(), kNelRfState + 32, 1), VI_SUCCESS);
    EXPECT_EQ(Fast::SetReal64(vi(), kNelPowOffs, -3.25), VI_SUCCESS);
    ASSERT_EQ(client().transfers.size(), 3u);

    const auto& frequency = client().transfers[0];
    ASSERT_EQ(frequency.size(), 2u);
    // A single set is two units: the mask word with the parameter's bit at offset 0, then the
    // value at its table offset, 8 for the frequency.
    EXPECT_EQ(frequency[0].offset, 0u);
    EXPECT_EQ(frequency[0].bytes, BytesOf<uint32_t>(1u << 1));
    EXPECT_EQ(frequency[1].offset, 8u);
    EXPECT_EQ(frequency[1].bytes, BytesOf(1.5e9));

    const auto& rf = client().transfers[1];
    EXPECT_EQ(rf[0].bytes, BytesOf<uint32_t>(1u << 3));
    EXPECT_EQ(rf[1].offset, 24u);
    EXPECT_EQ(rf[1].bytes, BytesOf<int32_t>(1));

    EXPECT_EQ(client().transfers[2][1].offset, 72u);
}

TEST_F(FastSettingsTest, FailedTransmitIsReported)
{
    client().transmitResult = 1;
    // A nonzero transmit result is reported as VI_ERROR_IO by all three set forms.
    EXPECT_EQ(Fast::SetReal64(vi(), kNelFrequency, 1e9), VI_ERROR_IO);
    EXPECT_EQ(Fast::SetInt32(vi(), kNelRfState, 0), VI_ERROR_IO);
    const double value = 2.0;
    const ParaItem item{kNelFrequency, PARATYPE_REAL64, &value};
    EXPECT_EQ(Fast::SetMultiple(vi(), &item, 1), VI_ERROR_IO);
}

TEST_F(FastSettingsTest, IndexPastTheTableSendsNothing)
{
    ViReal64 real = 1.0;
    ViInt32 integer = 1;
    // Index 20 is beyond the table's last row 12.
    const ParaItem items[] = {{kNelFrequency, PARATYPE_REAL64, &real}, {kNelPastTable, PARATYPE_INT32, &integer}};
    EXPECT_EQ(Fast::SetReal64(vi(), kNelPastTable, 1.0), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(Fast::SetInt32(vi(), kNelPastTable, 1), VI_ERROR_INV_PARAMETER);
    // One bad item refuses the whole list, so the valid frequency is not sent either.
    EXPECT_EQ(Fast::SetMultiple(vi(), items, 2), VI_ERROR_INV_PARAMETER);
    EXPECT_TRUE(client().transfers.empty());
    EXPECT_EQ(Fast::QueryReal64(vi(), kNelPastTable, &real), VI_ERROR_INV_PARAMETER);
    // A refused query still writes the failure value into the caller's variable.
    EXPECT_EQ(real, relaycore::kFailedQueryReal64);
    EXPECT_EQ(Fast::QueryInt32(vi(), kNelPastTable, &integer), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(integer, relaycore::kFailedQueryInt32);
    EXPECT_TRUE(client().queries.empty());
}

TEST_F(FastSettingsTest, MultipleSetCarriesEveryItemInListOrder)
{
    const ViReal64 frequency = 2.5e9;
    const ViInt32 rf = 1;
    const ParaItem items[] = {{kNelFrequency, PARATYPE_REAL64, &frequency}, {kNelRfState, PARATYPE_INT32, &rf}};
    // Both items go in one transfer: the combined mask first, then each value at its offset in
    // list order.
    EXPECT_EQ(Fast::SetMultiple(vi(), items, 2), VI_SUCCESS);
    ASSERT_EQ(client().transfers.size(), 1u);
    const auto& units = client().transfers[0];
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].offset, 0u);
    EXPECT_EQ(units[0].bytes, BytesOf<uint32_t>((1u << 1) | (1u << 3)));
    EXPECT_EQ(units[1].offset, 8u);
    EXPECT_EQ(units[1].bytes, BytesOf(frequency));
    EXPECT_EQ(units[2].offset, 24u);
    EXPECT_EQ(units[2].bytes, BytesOf(rf));
}

TEST_F(FastSettingsTest, MultipleSetWithNoItemsSendsAnEmptyMask)
{
    // An empty list still sends the mask word, with no bits set.
    EXPECT_EQ(Fast::SetMultiple(vi(), nullptr, 0), VI_SUCCESS);
    ASSERT_EQ(client().transfers.size(), 1u);
    ASSERT_EQ(client().transfers[0].size(), 1u);
    EXPECT_EQ(client().transfers[0][0].bytes, BytesOf<uint32_t>(0));
}

TEST_F(FastSettingsTest, MultipleSetRefusesBadListsAndSendsNothing)
{
    const ViReal64 value = 1.0;
    const ParaItem withoutData[] = {{kNelFrequency, PARATYPE_REAL64, &value}, {kNelRfState, PARATYPE_INT32, nullptr}};
    // A negative count, INT32_MIN included, is refused as INV_PARAMETER before the items are
    // looked at. A null list, or an item with null data, gives USER_BUF.
    EXPECT_EQ(Fast::SetMultiple(vi(), withoutData, -1), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(Fast::SetMultiple(vi(), withoutData, INT32_MIN), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(Fast::SetMultiple(vi(), nullptr, 1), VI_ERROR_USER_BUF);
    EXPECT_EQ(Fast::SetMultiple(vi(), withoutData, 2), VI_ERROR_USER_BUF);
    EXPECT_TRUE(client().transfers.empty());
}

TEST_F(FastSettingsTest, QueriesReadTheValueAtTheParameterOffset)
{
    client().queryReply = BytesOf(4.75e9);
    ViReal64 real = 0;
    EXPECT_EQ(Fast::QueryReal64(vi(), kNelFrequency, &real), VI_SUCCESS);
    EXPECT_EQ(real, 4.75e9);
    client().queryReply = BytesOf<int32_t>(-7);
    ViInt32 integer = 0;
    EXPECT_EQ(Fast::QueryInt32(vi(), kNelRfState, &integer), VI_SUCCESS);
    EXPECT_EQ(integer, -7);
    ASSERT_EQ(client().queries.size(), 2u);
    EXPECT_EQ(client().queries[0].bits, 1u << 1);
    EXPECT_EQ(client().queries[0].offset, 8u);
    EXPECT_EQ(client().queries[0].bytes, 8u);
    EXPECT_EQ(client().queries[1].bits, 1u << 3);
    EXPECT_EQ(client().queries[1].offset, 24u);
    EXPECT_EQ(client().queries[1].bytes, 4u);
}

TEST_F(FastSettingsTest, FailedQueryLeavesTheFailureValue)
{
    // Any nonzero client result, positive or negative, becomes VI_ERROR_SYSTEM_ERROR and writes
    // 9999999.9999 or 9999999.
    for (int failure : {1, static_cast<int>(VI_ERROR_IO), static_cast<int>(VI_ERROR_TMO)}) {
        client().queryResult = failure;
        ViReal64 real = 0;
        ViInt32 integer = 0;
        EXPECT_EQ(Fast::QueryReal64(vi(), kNelFrequency, &real), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(real, 9999999.9999);
        EXPECT_EQ(Fast::QueryInt32(vi(), kNelRfState, &integer), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(integer, 9999999);
    }
}

TEST_F(FastSettingsTest, QueryWithoutRegisterChannelReadsZero)
{
    client().registerChannel = false;
    ViReal64 real = 123.0;
    ViInt32 integer = 123;
    EXPECT_EQ(Fast::QueryReal64(vi(), kNelFrequency, &real), VI_SUCCESS);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(Fast::QueryInt32(vi(), kNelRfState, &integer), VI_SUCCESS);
    EXPECT_EQ(integer, 0);
    EXPECT_EQ(Fast::QueryReal64(vi(), kNelFrequency, nullptr), VI_ERROR_USER_BUF);
}

TEST_F(FastSettingsTest, ControlMessageGoesThroughAndFailuresStayNegative)
{
    struct Case {
        int clientResult;
        ViStatus expected;
    };
    for (const Case& c :
         {Case{0, VI_SUCCESS}, Case{1, VI_ERROR_IO}, Case{static_cast<int>(VI_ERROR_TMO), VI_ERROR_TMO}}) {
        client().controlResult = c.clientResult;
        EXPECT_EQ(Fast::SendControlMessage(vi(), 2), c.expected) << c.clientResult;
    }
    client().controlResult = 0;
    // -1 reaches the client as 0xFFFFFFFF.
    EXPECT_EQ(Fast::SendControlMessage(vi(), -1), VI_SUCCESS);  // any number goes out unchanged
    EXPECT_EQ(client().controlMessages, (std::vector<unsigned>{2, 2, 2, 0xFFFFFFFFu}));
}

TEST_F(FastSettingsTest, InvalidHandleSendsNothingAndLeavesValues)
{
    // The neighbouring slot is used when it is inside the table; otherwise the slot below is used.
    const ViSession closed = static_cast<ViSession>(handle + 1 < relaycore::kMaxSessions ? handle + 1 : handle - 1);
    ASSERT_EQ(Session::GetSession(closed), nullptr);
    const ViReal64 value = 1.0;
    const ParaItem item{kNelFrequency, PARATYPE_REAL64, &value};
    ViReal64 real = 42.0;
    ViInt32 integer = 42;
    // For an empty slot or a handle past the table, every export returns VI_SUCCESS, sends nothing
    // and leaves the outputs as they were.
    for (ViSession vi : {closed, ViSession{100}, ViSession{0xFFFFFFFF}}) {
        EXPECT_EQ(Fast::SetReal64(vi, kNelFrequency, 1.0), VI_SUCCESS);
        EXPECT_EQ(Fast::SetInt32(vi, kNelRfState, 1), VI_SUCCESS);
        EXPECT_EQ(Fast::SetMultiple(vi, &item, 1), VI_SUCCESS);
        EXPECT_EQ(Fast::QueryReal64(vi, kNelFrequency, &real), VI_SUCCESS);
        EXPECT_EQ(Fast::QueryInt32(vi, kNelRfState, &integer), VI_SUCCESS);
        EXPECT_EQ(Fast::SendControlMessage(vi, 1), VI_SUCCESS);
    }
    EXPECT_EQ(real, 42.0);
    EXPECT_EQ(integer, 42);
    EXPECT_TRUE(client().transfers.empty());
    EXPECT_TRUE(client().queries.empty());
    EXPECT_TRUE(client().controlMessages.empty());
}

TEST(FastSettingsAlwaysPresent, SettingCheckNeedsNoChannelQuestion)
{
    using PathSession = relaycore::CVirtualInstrumentT<AlwaysConnectedClient, true>;
    using PathFast = relaycore::FastSettings<PathSession, relaycore::RegisterPath::AlwaysPresent>;
    PathSession session(new AlwaysConnectedClient());
    const int handle = PathSession::AddSession(&session);
    ASSERT_GE(handle, 0);
    ViUInt32 supported = 0;
    EXPECT_EQ(PathFast::SettingSupported(static_cast<ViSession>(handle), 3, &supported), VI_SUCCESS);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(session.m_pClient->capabilityQueries, 1);
    PathSession::RemoveSession(handle);
    // Unlike the flavour above, removing the session clears its cached mask.
    EXPECT_EQ(PathSession::GetFastCommandBitmask(handle), 0u) << "this flavour forgets the masks on close";
}

}  // namespace
