// Pure helpers of the command line and the command loop: argument parsing, key selection.
#ifndef NELDEMO_DEMO_ARGUMENTS_H
#define NELDEMO_DEMO_ARGUMENTS_H

#include <string>

inline constexpr int kWordSlots = 6;
inline constexpr int kWordSize = 100;  // 99 characters and the terminator
inline constexpr int kLineLength = 999;

struct CommandWords {
    char word[kWordSlots][kWordSize];
};

// Command word and first two arguments of a line; longer words are cut to 99 characters.
void SplitCommandLine(const std::string& line, CommandWords& words);

// Frequency in Hz from the number at the start of the first argument and an optional
// "mhz"/"ghz" unit at its end or, when secondCounts, as the second argument.
double ParseFrequencyArgument(const char* first, const char* second, bool secondCounts);

// "ON" or "1" in any letter case.
bool IsOnArgument(const char* argument);
bool EqualsIgnoreCase(const char* a, const char* b);

// The async default after "fm on <argument>": ON/1 gives 1, OFF/0 gives 0, else unchanged.
int AsyncArgument(const char* argument, int current);

// Selection key of a discovery list: 1..count for a device, 0 for a key to ignore,
// kSelectionCancelled for ESC or the end of input.
inline constexpr int kSelectionCancelled = -1;
int SelectionFromKey(int key, int count);

// Text after the last comma of a discovery entry; empty when there is no comma.
bool HostFromEntry(const char* entry, std::string& host);

#endif
