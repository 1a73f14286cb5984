#include "CancellationPoint.h"

namespace Brantel {

// No thread is cancelled on this platform, so no unwinding comes by surprise.
void prepareForCancellationPoint() {}

}  // namespace Brantel
