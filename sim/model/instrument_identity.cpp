/*
 * Converts between InstrumentType and its three-letter word, and builds the "*IDN?" reply from an
 * Identity's fields.
 */
#include "model/instrument_identity.h"

#include "model/text_util.h"

namespace sim {

const char* typeWord(InstrumentType type)
{
    switch (type) {
    case InstrumentType::Pax:
        return "PAX";
    case InstrumentType::Nel:
        return "NEL";
    case InstrumentType::Vor:
        return "VOR";
    }
    // Reached only for a value outside the three enumerators; such a value is named as Nel.
    return "NEL";
}

std::optional<InstrumentType> parseTypeWord(std::string_view text)
{
    for (InstrumentType type : {InstrumentType::Pax, InstrumentType::Nel, InstrumentType::Vor}) {
        if (equalsIgnoreCase(text, typeWord(type)))
            return type;
    }
    return std::nullopt;
}

Identity defaultIdentity(InstrumentType type)
{
    Identity identity;
    identity.type = type;
    return identity;
}

std::string idnReply(const Identity& identity)
{
    if (!identity.idnOverride.empty())
        return identity.idnOverride;
    // An empty model falls back to the type word, so a default Vor identity reports VOR in its
    // model field.
    const std::string model = identity.model.empty() ? typeWord(identity.type) : identity.model;
    return identity.maker + "," + model + "," + identity.partNumber + "/" + identity.serial + "," + identity.firmware;
}

}  // namespace sim
