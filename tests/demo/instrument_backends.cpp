/*
 * Puts the two instruments the tests can run against behind the InstrumentBackend interface, built
 * by MakeBackend from a BackendChoice and an InstrumentSetup. The test VISA backend turns the
 * setup into key/value calls on the recording library and reads that library's log back for
 * received lines and call counts. The simulator backend, compiled only with DEMO_HAVE_SIM, turns
 * the same setup into command-line arguments for a recording simulator process. Each backend keeps
 * a mark, the number of lines recorded at the last MarkLines(), and LinesSinceMark() returns only
 * what came after it, so callers mark before the step they want to inspect.
 */
#include "instrument_backends.h"

#include <algorithm>
#include <chrono>

#include "library_control.h"

#ifdef DEMO_HAVE_SIM
#include "sim_process.h"
#endif

namespace {

class TestVisaBackend : public InstrumentBackend {
public:
    explicit TestVisaBackend(const InstrumentSetup& setup)
    {
        // Reset is called before any Configure call. If the library did not load, Reset and
        // Configure do nothing and the backend reports no lines.
        visa_.Reset();
        if (!setup.identity.empty())
            visa_.Configure("identity", setup.identity);
        // Options are always configured, even when empty. Each blob is a separate "blob" call,
        // made in the order of the setup.
        visa_.Configure("options", setup.options);
        for (const std::string& blob : setup.blobs)
            visa_.Configure("blob", blob);
        // 128 is 1 << 7, the bit that the setup's powerOn flag stands for.
        if (setup.powerOn)
            visa_.Configure("esr", "128");
    }
    std::string Resource() const override { return "TCPIP::127.0.0.2::INSTR"; }
    // The count is ignored: the log is read as it stands, without waiting.
    std::vector<std::string> LinesSinceMark(size_t) override
    {
        std::vector<std::string> lines = visa_.Lines();
        // Clamping the mark keeps begin() + mark inside the vector. With a mark of 5 and only 3
        // lines, the range starts at end() and the result is empty.
        return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark_, lines.size())), lines.end());
    }
    void MarkLines() override
    {
        mark_ = visa_.Lines().size();
        // Read calls are marked together with lines, so ReadCalls() reports only the reads since
        // this mark. For example, 4 entries at the mark and 7 now give 3.
        reads_ = visa_.Calls("Read ").size();
    }
    int ReadCalls() override { return static_cast<int>(visa_.Calls("Read ").size() - reads_); }
    bool SeesStatusDescriptions() const override { return true; }
    // Counts every StatusDesc entry in the log, not only those since the mark.
    int StatusDescriptions() override { return static_cast<int>(visa_.Calls("StatusDesc").size()); }

private:
    LibraryControl visa_{"libvisa.so"};
    size_t mark_ = 0;
    size_t reads_ = 0;
};

#ifdef DEMO_HAVE_SIM
class SimulatorBackend : public InstrumentBackend {
public:
    explicit SimulatorBackend(const InstrumentSetup& setup) : sim_(Config(setup)) {}
    std::string Resource() const override { return sim_.resource(); }
    std::vector<std::string> LinesSinceMark(size_t atLeast) override
    {
        // Waits up to 5 seconds for mark_ + atLeast lines and then takes whatever has been
        // recorded. With a mark of 3 and atLeast 2, it waits for 5 lines.
        std::vector<std::string> lines = sim_.waitForRecordedLines(mark_ + atLeast, std::chrono::seconds(5));
        return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark_, lines.size())), lines.end());
    }
    void MarkLines() override { mark_ = sim_.recordedLines().size(); }
    // -1 tells callers that the simulator cannot observe library Read calls.
    int ReadCalls() override { return -1; }
    bool SeesStatusDescriptions() const override { return false; }
    int StatusDescriptions() override { return -1; }

private:
    static simsupport::SimConfig Config(const InstrumentSetup& setup)
    {
        simsupport::SimConfig config;
        config.record = true;
        // The device type is fixed to NEL. Options are always passed, even when empty.
        config.args = {"--type", "NEL", "--opt", setup.options};
        if (!setup.identity.empty()) {
            config.args.push_back("--idn");
            config.args.push_back(setup.identity);
        }
        for (const std::string& blob : setup.blobs) {
            config.args.push_back("--blob");
            config.args.push_back(blob);
        }
        if (setup.powerOn)
            config.args.push_back("--pon");
        return config;
    }
    simsupport::SimProcess sim_;
    size_t mark_ = 0;
};
#endif

}  // namespace

// Without DEMO_HAVE_SIM, asking for the simulator falls through to nullptr.
std::unique_ptr<InstrumentBackend> MakeBackend(BackendChoice choice, const InstrumentSetup& setup)
{
#ifdef DEMO_HAVE_SIM
    if (choice == BackendChoice::Simulator)
        return std::make_unique<SimulatorBackend>(setup);
#endif
    if (choice == BackendChoice::TestVisa)
        return std::make_unique<TestVisaBackend>(setup);
    return nullptr;
}

const char* BackendName(BackendChoice choice)
{
    // Every choice other than TestVisa is named Simulator.
    return choice == BackendChoice::TestVisa ? "TestVisa" : "Simulator";
}

void PrintTo(BackendChoice choice, std::ostream* out)
{
    *out << BackendName(choice);
}
