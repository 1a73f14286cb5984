// Small text helpers shared by the SCPI engine and the LAN front end.
#ifndef SIM_TEXT_UTIL_H
#define SIM_TEXT_UTIL_H

#include <string>
#include <string_view>

namespace sim {

bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::string toUpper(std::string_view text);
std::string_view trim(std::string_view text);
bool isBlank(char c);

}  // namespace sim

#endif
