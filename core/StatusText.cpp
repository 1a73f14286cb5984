#include "StatusText.h"

#include <cstring>

namespace relaycore {

namespace {

struct StatusEntry {
  ViStatus code;
  const char* text;
};

constexpr StatusEntry kStatusTable[] = {
#define RELAY_STATUS_ROW(name, code, text) {name, text},
    RELAY_STATUS_LIST(RELAY_STATUS_ROW)
#undef RELAY_STATUS_ROW
};

}  // namespace

const char* FindStatusText(ViStatus status) {
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == status) return entry.text;
  }
  return nullptr;
}

ViStatus DescribeStatus(ViStatus status, ViChar* desc) {
  const char* text = FindStatusText(status);
  const ViStatus result = text ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
  if (!text) text = VI_ERROR_UNKNOWN_STATUS_TEXT;
  if (desc) std::memcpy(desc, text, std::strlen(text) + 1);
  return result;
}

}  // namespace relaycore
