// The instrument's side of the register FIFO: take the block at the read position, act on it as the
// host's message asks, and move the read position on.
#ifndef SIMPCIE_BLOCK_CONSUMER_H
#define SIMPCIE_BLOCK_CONSUMER_H

#include <cstdint>

#include "model/instrument.h"

namespace simpcie {

struct BlockOutcome {
    enum class Kind { Set, Query, Capabilities, Control };
    Kind kind = Kind::Set;
    std::uint32_t hostMessage = 0;   // as found in the shared page
    std::uint32_t position = 0;      // where the block was read
    std::uint32_t nextPosition = 0;  // the new read position, also stored in the page
};

// `sharedPage` is the whole shared page; `readPosition` must be a block start for the register
// block size. A set applies the parameters whose bit is set in the block's mask word; a query
// writes the values of those parameters into the block in place; a capability query writes the
// marker word and the capability mask after the mask word (the mask alone there when
// `capabilityMarker` is off, as older instruments answer); any other host message touches no block
// bytes. The host message is then cleared, unless the host has already written a new one.
BlockOutcome consumeBlock(std::uint8_t* sharedPage, std::uint32_t readPosition, sim::Instrument& instrument,
                          bool capabilityMarker = true);

}  // namespace simpcie

#endif
