// Fast settings against SCPI over the LAN, and the library against plain
// system calls, measured side by side in one run. Started by run.sh inside
// the test namespace; prints medians, rates and their ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench_stats.h"
#include "floor_client.h"
#include "socketrelay.h"

namespace {

constexpr unsigned kFrequencyId = 1;
// Code of the control message that selects asynchronous mode; the bench responder treats message 2
// the same way and message 1 as synchronous.
constexpr int kAsynchronous = 2;
constexpr int kBurst = 100;  // asynchronous sets per burst, then one query
// Raw message codes the floor sends: 0 is a set, answered with the 4-byte "Ack\n", and 4 is a
// query, answered with a 256-byte block.
constexpr uint32_t kMessageSet = 0;
constexpr uint32_t kMessageQuery = 4;
constexpr size_t kAckPayload = 4;
constexpr size_t kBlockPayload = 256;
constexpr char kFreqSet[] = ":FREQ 1000000000\n";
constexpr char kStatus[] = "*ESR?\n";
constexpr char kFreqQuery[] = ":FREQ?\n";

// simNew and simOld address the simulated instruments; respNew and respOld address the bench
// responders, whose MACs are given with them as A,MAC.
struct Options {
    std::string simNew, simOld, respNew, respOld, respNewMac, respOldMac;
    std::string interfaceName = "th0";
    std::string label = "run";
    int iterations = 2000;
    int warmup = 200;
};

void Fail(const std::string& what)
{
    std::fprintf(stderr, "lan_fast_bench: %s\n", what.c_str());
    std::exit(1);
}

// Splits at the first comma, so "A,M" gives address A and MAC M; the MAC is checked only later, by
// ParseMac.
bool SplitHost(const std::string& value, std::string& address, std::string& mac)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    address = value.substr(0, comma);
    mac = value.substr(comma + 1);
    return true;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    // Options come in pairs; a last name with no value is ignored, and atoi turns a non-number
    // into 0, which the iteration check then rejects.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--sim-new")
            options.simNew = value;
        else if (name == "--sim-old")
            options.simOld = value;
        else if (name == "--resp-new") {
            if (!SplitHost(value, options.respNew, options.respNewMac))
                Fail("--resp-new A,MAC");
        } else if (name == "--resp-old") {
            if (!SplitHost(value, options.respOld, options.respOldMac))
                Fail("--resp-old A,MAC");
        } else if (name == "--interface")
            options.interfaceName = value;
        else if (name == "--label")
            options.label = value;
        else if (name == "--iterations")
            options.iterations = std::atoi(value.c_str());
        else if (name == "--warmup")
            options.warmup = std::atoi(value.c_str());
        else
            Fail("unknown option " + name);
    }
    if (options.simNew.empty() || options.simOld.empty() || options.respNew.empty() || options.respOld.empty())
        Fail("need --sim-new, --sim-old, --resp-new and --resp-old");
    if (options.iterations < 10)
        Fail("--iterations must be at least 10");
    return options;
}

class Session {
public:
    // Opens a socket resource on port 5025 and refuses a session whose register-channel attribute
    // is not 1, including one where the attribute read fails and channel stays 0.
    explicit Session(const std::string& address)
    {
        const std::string resource = "TCPIP::" + address + "::5025::SOCKET";
        if (scOpen(SOCKETRELAY_RM_HANDLE, const_cast<ViRsrc>(resource.c_str()), 0, 0, &m_vi) != VI_SUCCESS)
            Fail("cannot open " + resource);
        ViUInt32 channel = 0;
        scGetAttribute(m_vi, RELAY_ATTR_REG_CHANNEL, &channel);
        if (channel != 1)
            Fail("no register channel to " + address);
    }
    ~Session() { scClose(m_vi); }
    ViSession vi() const { return m_vi; }

    void Write(const char* text) const
    {
        if (scWrite(m_vi, reinterpret_cast<ViBuf>(const_cast<char*>(text)), static_cast<ViUInt32>(std::strlen(text)),
                    nullptr) != VI_SUCCESS)
            Fail("write failed");
    }
    // The reply content is discarded; an error status or an empty read ends the run, while
    // positive status codes pass.
    void Read() const
    {
        char reply[100];
        ViUInt32 count = 0;
        if (scRead(m_vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count) < VI_SUCCESS || count == 0)
            Fail("read failed");
    }

private:
    ViSession m_vi = 0;
};

// The five operations of one peer through the library.
struct LibraryFigures {
    bench::Figure scpiSet, scpiQuery, fastSync, fastAsync, fastQuery;
};

// Turns a burst figure into a per-set figure: a burst of 100 sets plus one query with median 2000
// us becomes 20 us, and 50 bursts per second become 5000 sets per second; the closing query's cost
// is spread over the sets.
bench::Figure PerSet(bench::Figure burst)
{
    burst.medianUs /= kBurst;
    burst.ratePerSecond *= kBurst;
    return burst;
}

// Measures one pair of peers: the SCPI and synchronous fast operations on newPeer, and
// asynchronous sets on oldPeer, whose firmware leaves asynchronous sets unanswered on the bench
// responder.
LibraryFigures MeasureLibrary(const Options& o, const std::string& newPeer, const std::string& oldPeer)
{
    LibraryFigures f;
    Session session(newPeer);
    // Each set is followed by *ESR? so that every iteration waits for exactly one reply.
    f.scpiSet = bench::Measure(o.warmup, o.iterations, [&] {
        session.Write(kFreqSet);
        session.Write(kStatus);
        session.Read();
    });
    f.scpiQuery = bench::Measure(o.warmup, o.iterations, [&] {
        session.Write(kFreqQuery);
        session.Read();
    });
    f.fastSync = bench::Measure(o.warmup, o.iterations, [&] {
        if (scFastSetReal64(session.vi(), kFrequencyId, 1e9) != VI_SUCCESS)
            Fail("fast set failed");
    });
    f.fastQuery = bench::Measure(o.warmup, o.iterations, [&] {
        ViReal64 value = 0;
        if (scFastQueryReal64(session.vi(), kFrequencyId, &value) != VI_SUCCESS)
            Fail("fast query failed");
    });

    // The first session stays open until return, so both peers are connected during the burst
    // measurement.
    Session old(oldPeer);
    if (scFastSendControlMessage(old.vi(), kAsynchronous) != VI_SUCCESS)
        Fail("no asynchronous mode");
    // Bursts use a hundredth of the counts plus one; for example 2000 iterations and 200 warmup
    // runs give 21 timed bursts after 3 untimed ones.
    f.fastAsync = PerSet(bench::Measure(o.warmup / kBurst + 1, o.iterations / kBurst + 1, [&] {
        for (int i = 0; i < kBurst; ++i)
            if (scFastSetReal64(old.vi(), kFrequencyId, 1e9) != VI_SUCCESS)
                Fail("asynchronous set failed");
        ViReal64 value = 0;  // the instrument has taken the burst when it answers
        if (scFastQueryReal64(old.vi(), kFrequencyId, &value) != VI_SUCCESS)
            Fail("query after burst failed");
    }));
    return f;
}

// Repeats MeasureLibrary's exchanges with TcpFloor and RawFloor against the bench responders, so
// both columns see the same peer and the same reply sizes.
LibraryFigures MeasureFloor(const Options& o)
{
    LibraryFigures f;
    lanbench::TcpFloor tcp;
    if (!tcp.Connect(o.respNew, 5025))
        Fail("floor connect failed");
    f.scpiSet = bench::Measure(o.warmup, o.iterations, [&] {
        // Read(2) waits for "0\n", the responder's reply to *ESR?; the set line itself gets no
        // reply.
        if (!tcp.Write(kFreqSet) || !tcp.Write(kStatus) || !tcp.Read(2))
            Fail("floor set failed");
    });
    f.scpiQuery = bench::Measure(o.warmup, o.iterations, [&] {
        // 11 bytes: the ten digits of 1000000000 and a line feed.
        if (!tcp.Write(kFreqQuery) || !tcp.Read(11))
            Fail("floor query failed");
    });

    uint8_t mac[6];
    if (!lanbench::ParseMac(o.respNewMac, mac))
        Fail("bad MAC " + o.respNewMac);
    lanbench::RawFloor raw;
    if (!raw.Open(o.interfaceName, mac))
        Fail("floor raw endpoint failed");
    f.fastSync = bench::Measure(o.warmup, o.iterations, [&] {
        // The responder acknowledges this set because the new peer's firmware acknowledges sets in
        // every mode.
        if (!raw.Exchange(kMessageSet, kAckPayload))
            Fail("floor raw set failed");
    });
    f.fastQuery = bench::Measure(o.warmup, o.iterations, [&] {
        if (!raw.Exchange(kMessageQuery, kBlockPayload))
            Fail("floor raw query failed");
    });

    if (!lanbench::ParseMac(o.respOldMac, mac))
        Fail("bad MAC " + o.respOldMac);
    lanbench::RawFloor rawOld;
    // Switching the old peer to asynchronous mode is acknowledged itself, since control messages
    // always get a reply.
    if (!rawOld.Open(o.interfaceName, mac) || !rawOld.Exchange(kAsynchronous, kAckPayload))
        Fail("floor raw old failed");
    f.fastAsync = PerSet(bench::Measure(o.warmup / kBurst + 1, o.iterations / kBurst + 1, [&] {
        // Sets go out without waiting; the old peer answers none of them in asynchronous mode, so
        // the query's Exchange sees only its own reply.
        for (int i = 0; i < kBurst; ++i)
            if (!rawOld.Send(kMessageSet))
                Fail("floor raw send failed");
        if (!rawOld.Exchange(kMessageQuery, kBlockPayload))
            Fail("floor raw query after burst failed");
    }));
    return f;
}

// Ratios above 1 mean the library is slower: a median of 50 us against 40 us gives 1.25x, and a
// rate of 20000 against 25000 per second also gives 1.25x.
void Row(const char* what, const bench::Figure& library, const bench::Figure& floor)
{
    std::printf("  %-34s %9.1f us %10.0f /s | %9.1f us %10.0f /s | %5.2fx  %5.2fx\n", what, library.medianUs,
                library.ratePerSecond, floor.medianUs, floor.ratePerSecond, library.medianUs / floor.medianUs,
                floor.ratePerSecond / library.ratePerSecond);
}

void Row(const char* what, const bench::Figure& figure)
{
    std::printf("  %-34s %9.1f us %10.0f /s\n", what, figure.medianUs, figure.ratePerSecond);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = ParseOptions(argc, argv);
    std::printf("== %s (%d iterations; asynchronous sets in bursts of %d, each burst closed by one fast query)\n",
                o.label.c_str(), o.iterations, kBurst);

    // The floor runs after the library on the same responders, and the simulated instruments come
    // last, so each measurement has its peers to itself.
    const LibraryFigures library = MeasureLibrary(o, o.respNew, o.respOld);
    const LibraryFigures floor = MeasureFloor(o);
    std::printf(" library and plain system calls against the same bench responder\n");
    std::printf("  %-34s %-25s | %-25s | %s\n", "operation", "library median, rate", "floor median, rate",
                "lib/floor: median, rate");
    Row("SCPI set + *ESR? (TCP)", library.scpiSet, floor.scpiSet);
    Row("SCPI query :FREQ? (TCP)", library.scpiQuery, floor.scpiQuery);
    Row("fast set, synchronous (raw)", library.fastSync, floor.fastSync);
    Row("fast set, asynchronous, old fw (raw)", library.fastAsync, floor.fastAsync);
    Row("fast query (raw)", library.fastQuery, floor.fastQuery);

    const LibraryFigures sim = MeasureLibrary(o, o.simNew, o.simOld);
    std::printf(" library against the simulated instrument\n");
    Row("SCPI set + *ESR?", sim.scpiSet);
    Row("SCPI query :FREQ?", sim.scpiQuery);
    Row("fast set, synchronous", sim.fastSync);
    Row("fast set, asynchronous, old fw", sim.fastAsync);
    Row("fast query", sim.fastQuery);
    std::printf(" fast/SCPI rate ratios (simulated instrument; bench responder)\n");
    // Each ratio divides the fast rate by the SCPI rate, first for the simulated instrument and
    // then for the bench responder.
    std::printf("  %-44s %6.2fx  %6.2fx\n", "fast set synchronous / SCPI set + *ESR?",
                sim.fastSync.ratePerSecond / sim.scpiSet.ratePerSecond,
                library.fastSync.ratePerSecond / library.scpiSet.ratePerSecond);
    std::printf("  %-44s %6.2fx  %6.2fx\n", "fast set asynchronous / SCPI set + *ESR?",
                sim.fastAsync.ratePerSecond / sim.scpiSet.ratePerSecond,
                library.fastAsync.ratePerSecond / library.scpiSet.ratePerSecond);
    std::printf("  %-44s %6.2fx  %6.2fx\n", "fast query / SCPI query",
                sim.fastQuery.ratePerSecond / sim.scpiQuery.ratePerSecond,
                library.fastQuery.ratePerSecond / library.scpiQuery.ratePerSecond);
    return 0;
}
