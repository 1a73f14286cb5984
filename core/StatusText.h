// Texts of the status codes both libraries describe.
#ifndef CORE_STATUS_TEXT_H
#define CORE_STATUS_TEXT_H

#include "relay_visa.h"

namespace relaycore {

// The text for a code of the status table, or null when the table lacks it.
const char* FindStatusText(ViStatus status);

// Copies the text (or "Error Code not defined") with its NUL into desc.
// VI_SUCCESS, or VI_WARN_UNKNOWN_STATUS for a code without a text.
ViStatus DescribeStatus(ViStatus status, ViChar* desc);

}  // namespace relaycore

#endif
