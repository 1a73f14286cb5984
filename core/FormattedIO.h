// Formatted I/O helpers shared by the session exports of both libraries.
#ifndef CORE_FORMATTED_IO_H
#define CORE_FORMATTED_IO_H

#include <cstdarg>
#include <cstddef>

#include "relay_export.h"
#include "relay_visa.h"

// Advances ap past the arguments that a write format consumes, by the classic
// rule: the one character after each '%' decides ("efgEG" a double, "L" a long
// double, "diuxXpslH" an int or pointer, "%" nothing). The Linux libraries
// export it for callers that build their own queries; the DLLs keep it inside.
RELAY_EXPORT_SO void eatparams(const char* format, va_list& ap);

namespace relaycore {

// Scans text with the read format, storing through the pointers of ap in order.
// Returns the number of converted items (or EOF), as the C library does.
int _vsscanf(const char* text, const char* format, va_list& ap);

// The eight bytes of a double, unchanged (host byte order on both ends).
double swap_double(const unsigned char* bytes);

// Advances ap past the arguments that printf really consumes for format.
// Returns false, leaving ap untouched in meaning, for conversions it cannot
// classify (then the caller must not scan through ap).
bool SkipWriteArguments(const char* format, va_list& ap);

// Expands format into buf (size bytes, NUL included). Returns the text length,
// or -1 when the expansion with its NUL does not fit or fails; buf then holds
// no partial command.
int FormatToBuffer(char* buf, size_t size, const char* format, va_list ap);

}  // namespace relaycore

#endif
