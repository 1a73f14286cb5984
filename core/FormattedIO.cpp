/*
 * Walks printf-style formats to step a va_list past write arguments, scans replies with sscanf and
 * expands formats into fixed buffers. SkipWriteArguments classifies every conversion before it
 * consumes any argument, so a refusal leaves the list where it was; eatparams instead steps by its
 * one-character rule as it goes. FormatToBuffer works on a copy of the list, so the caller can
 * still walk it afterwards.
 */
#include "FormattedIO.h"

#include <cstdio>
#include <cstring>

void eatparams(const char* format, va_list& ap)
{
    if (!format)
        return;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // The pointer moves onto the character after '%', so the loop's ++p then steps past it; a
        // '%' at the very end stops the walk.
        const char decider = *++p;
        if (decider == '\0')
            break;
        switch (decider) {
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G':
            (void)va_arg(ap, double);
            break;
        case 'L':
            (void)va_arg(ap, long double);
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'p':
        case 's':
        case 'l':
        case 'H':
            (void)va_arg(ap, void*);
            break;
        default:  // "%%" and anything else skip nothing
            break;
        }
    }
}

namespace relaycore {

int _vsscanf(const char* text, const char* format, va_list& ap)
{
    // Null text or format give EOF before any pointer in ap is read.
    if (!text || !format)
        return EOF;
    return vsscanf(text, format, ap);
}

double swap_double(const unsigned char* bytes)
{
    double value;
    // memcpy takes the bytes as they stand, with no alignment needed on bytes.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

namespace {

// None is never pushed; Long covers every integer length above short, and Pointer covers s, p and
// n.
enum class ArgKind { None, Int, Long, Double, LongDouble, Pointer };

bool IsFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void Consume(ArgKind kind, va_list& ap)
{
    switch (kind) {
    case ArgKind::Int:
        (void)va_arg(ap, int);
        break;
    case ArgKind::Long:
        (void)va_arg(ap, long long);
        break;
    case ArgKind::Double:
        (void)va_arg(ap, double);
        break;
    case ArgKind::LongDouble:
        (void)va_arg(ap, long double);
        break;
    case ArgKind::Pointer:
        (void)va_arg(ap, void*);
        break;
    case ArgKind::None:
        break;
    }
}

}  // namespace

bool SkipWriteArguments(const char* format, va_list& ap)
{
    if (!format)
        return true;
    // First classify the whole format, so that a refusal consumes nothing.
    ArgKind kinds[256];
    size_t count = 0;
    // A format needing more than 256 arguments is refused rather than partly classified.
    auto push = [&](ArgKind kind) {
        if (count == sizeof kinds / sizeof kinds[0])
            return false;
        kinds[count++] = kind;
        return true;
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (IsFlag(*p))
            ++p;
        // A '*' width takes an int argument ahead of the value, so "%*.*f" pushes Int, Int,
        // Double.
        if (*p == '*') {
            if (!push(ArgKind::Int))
                return false;
            ++p;
        } else {
            while (IsDigit(*p))
                ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                if (!push(ArgKind::Int))
                    return false;
                ++p;
            } else {
                while (IsDigit(*p))
                    ++p;
            }
        }
        enum class Length { None, Short, Long, LongLong, LongDouble, Size } length = Length::None;
        if (*p == 'h') {
            length = Length::Short;
            // The first 'h' is passed in the test; "hh" passes a second one.
            if (*++p == 'h')
                ++p;
        } else if (*p == 'l') {
            length = Length::Long;
            if (*++p == 'l') {
                length = Length::LongLong;
                ++p;
            }
        } else if (*p == 'L') {
            length = Length::LongDouble;
            ++p;
        } else if (*p == 'j' || *p == 'z' || *p == 't') {
            length = Length::Size;
            ++p;
        }
        ArgKind kind;
        switch (*p) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
            // Short promotes to int; l, ll, j, z and t are taken as long long, and an L here is
            // refused just below.
            kind = (length == Length::None || length == Length::Short) ? ArgKind::Int : ArgKind::Long;
            if (length == Length::LongDouble)
                return false;
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G':
        case 'a':
        case 'A':
        case 'F':
            if (length == Length::LongDouble)
                kind = ArgKind::LongDouble;
            else if (length == Length::None || length == Length::Long)
                kind = ArgKind::Double;
            else
                return false;
            break;
        case 's':
        case 'p':
        case 'n':
            kind = ArgKind::Pointer;
            break;
        default:  // unknown conversion or a format ending inside a conversion
            return false;
        }
        if (!push(kind))
            return false;
    }
    // Only now, with the whole format accepted, is ap advanced.
    for (size_t i = 0; i < count; ++i)
        Consume(kinds[i], ap);
    return true;
}

int FormatToBuffer(char* buf, size_t size, const char* format, va_list ap)
{
    if (!buf || size == 0 || !format)
        return -1;
    va_list copy;
    // vsnprintf leaves the list it walks indeterminate, so it gets a copy and ap stays usable.
    va_copy(copy, ap);
    const int length = std::vsnprintf(buf, size, format, copy);
    va_end(copy);
    // vsnprintf reports the full length it needed: with size 8, "ABCDEFGH" gives 8, which leaves
    // no room for the NUL, so buf is emptied and -1 returned.
    if (length < 0 || static_cast<size_t>(length) >= size) {
        buf[0] = '\0';
        return -1;
    }
    return length;
}

}  // namespace relaycore
