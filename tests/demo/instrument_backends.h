// The instruments the driver and program tests run against: the scripted instrument inside
// the test VISA library, and (when the project has it) the simulated LAN instrument reached
// through the LAN library.
#ifndef DEMO_TESTS_INSTRUMENT_BACKENDS_H
#define DEMO_TESTS_INSTRUMENT_BACKENDS_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct InstrumentSetup {
    std::string identity;  // empty: the instrument's own
    std::string options = "NEL-B26,NEL-B140V";
    std::vector<std::string> blobs;  // "QUERY=SIZE"
    bool powerOn = false;            // bit 7 of the event status register set
};

class InstrumentBackend {
public:
    virtual ~InstrumentBackend() = default;
    virtual std::string Resource() const = 0;
    // Lines received since the last MarkLines(); waits (bounded) until `atLeast` are there.
    virtual std::vector<std::string> LinesSinceMark(size_t atLeast = 0) = 0;
    virtual void MarkLines() = 0;
    // Chunks the driver read through the library's Read, or -1 where that cannot be seen.
    virtual int ReadCalls() = 0;
    virtual bool SeesStatusDescriptions() const = 0;
    virtual int StatusDescriptions() = 0;
};

enum class BackendChoice { TestVisa, Simulator };

std::unique_ptr<InstrumentBackend> MakeBackend(BackendChoice choice, const InstrumentSetup& setup);
const char* BackendName(BackendChoice choice);
// Names the parameter in test listings.
void PrintTo(BackendChoice choice, std::ostream* out);

#endif
