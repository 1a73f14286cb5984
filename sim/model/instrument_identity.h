// Who the simulated instrument says it is: type, "*IDN?" fields and "*OPT?" reply.
#ifndef SIM_INSTRUMENT_IDENTITY_H
#define SIM_INSTRUMENT_IDENTITY_H

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Values match the system's DEVICETYPE numbering (row index of the identity table).
enum class InstrumentType { Pax = 0, Nel = 1, Vor = 2 };

constexpr int kInstrumentTypeCount = 3;

// "PAX", "NEL" or "VOR".
const char* typeWord(InstrumentType type);

// Accepts the type word in any letter case.
std::optional<InstrumentType> parseTypeWord(std::string_view text);

struct Identity {
    InstrumentType type = InstrumentType::Nel;
    std::string maker = "Brantel";
    std::string model;                   // empty: the type word
    std::string partNumber = "SIM1000";  // third field before the '/'
    std::string serial = "100001";       // third field after the '/'
    std::string firmware = "3.20.348";
    std::string options = "0";  // "*OPT?" reply; "0" means no options
    std::string idnOverride;    // when set, "*IDN?" answers exactly this
};

// The default identity of an instrument of the given type.
Identity defaultIdentity(InstrumentType type);

// "maker,model,partNumber/serial,firmware" (or the override), without line feed.
std::string idnReply(const Identity& identity);

}  // namespace sim

#endif
