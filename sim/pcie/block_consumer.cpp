/*
 * Serves one register block from the shared FIFO page. It reads the host message and then applies
 * a set, answers a parameter query in place, writes a capability answer, or leaves the block alone
 * for any other message. Afterwards it replaces the host message with a plain set and stores the
 * advanced read position in the page, so the host can see that the block was consumed. The
 * parameter table of the instrument's type maps each mask bit to an offset and a value size in the
 * register block, and the instrument's current register block supplies the values that a query
 * copies out.
 */
#include "pcie/block_consumer.h"

#include <cstring>

#include "model/parameter_table.h"
#include "pcie/driver_abi.h"
#include "pcie/fifo_position.h"
#include "pcie/shared_word.h"

namespace simpcie {

namespace {

constexpr std::uint32_t kBlockSize = static_cast<std::uint32_t>(sim::kRegisterBlockSize);

void answerQuery(std::uint8_t* block, sim::Instrument& instrument)
{
    std::uint32_t bits = 0;
    // The mask word is copied out of the shared page rather than read through a cast, so the
    // block's alignment does not matter.
    std::memcpy(&bits, block + sim::kBitsOffset, sizeof bits);
    const sim::ParameterTable& table = sim::parameterTable(instrument.type());
    const sim::RegisterBlock values = instrument.registerBlock();
    for (unsigned index = 0; index < sim::kMaxParameters; ++index) {
        if ((bits & (1u << index)) == 0)
            continue;
        // A bit past the type's parameter count names no parameter. It is reported as an illegal
        // parameter value, and the remaining bits are still answered.
        if (index >= table.count) {
            instrument.reportError(sim::ScpiError::IllegalParameterValue);
            continue;
        }
        const sim::ParameterInfo& row = table.rows[index];
        // Each answer overwrites the request's bytes at the same offset, so the host finds each
        // value where it set the bit's slot.
        std::memcpy(block + row.offset, values.data() + row.offset, sim::valueSize(row.kind));
    }
}

}  // namespace

BlockOutcome consumeBlock(std::uint8_t* sharedPage, std::uint32_t readPosition, sim::Instrument& instrument,
                          bool capabilityMarker)
{
    BlockOutcome outcome;
    outcome.position = readPosition;
    outcome.hostMessage = loadShared32(sharedPage, kHostMessageOffset);
    std::uint8_t* block = sharedPage + kFifoOffset + readPosition;

    switch (outcome.hostMessage) {
    case kHostMessageSet:
        outcome.kind = BlockOutcome::Kind::Set;
        instrument.writeRegisterBlock(block, kBlockSize);
        break;
    case ControlMessageQuery:
        outcome.kind = BlockOutcome::Kind::Query;
        answerQuery(block, instrument);
        break;
    case ControlMessageQueryCapabilities: {
        outcome.kind = BlockOutcome::Kind::Capabilities;
        const std::uint32_t mask = instrument.capabilityMask();
        if (capabilityMarker) {
            std::memcpy(block + kCapabilityAnswerOffset, &kCapabilityMarker, sizeof kCapabilityMarker);
            std::memcpy(block + kCapabilityAnswerOffset + sizeof kCapabilityMarker, &mask, sizeof mask);
        } else {
            std::memcpy(block + kCapabilityAnswerOffset, &mask, sizeof mask);
        }
        break;
    }
    default:
        outcome.kind = BlockOutcome::Kind::Control;
        break;
    }

    // The host writes its message only for queries and control messages; clearing it here lets
    // the next plain set be told apart from them.
    replaceShared32(sharedPage, kHostMessageOffset, outcome.hostMessage, kHostMessageSet);
    outcome.nextPosition = nextBlockPosition(readPosition, kBlockSize);
    storeShared32(sharedPage, kDeviceReadPositionOffset, outcome.nextPosition);
    return outcome;
}

}  // namespace simpcie
