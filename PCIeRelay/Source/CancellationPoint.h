// Support for stack unwinding by thread cancellation.
#ifndef BRANTEL_CANCELLATION_POINT_H
#define BRANTEL_CANCELLATION_POINT_H

namespace Brantel {

// Call right before a call that may act on a stop. The address sanitizer does not see a
// cancellation unwind coming (unlike a throw), so the frames it removes would keep their poisoned
// stack bytes and the next cleanup handler would trip over them. Clears that poison for the
// frames above while cancellation is enabled; does nothing in other builds.
void prepareForCancellationPoint();

}  // namespace Brantel

#endif
