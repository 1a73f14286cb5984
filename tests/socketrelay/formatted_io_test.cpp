/*
 * Tests the formatted-I/O helpers directly: skipping a query's write arguments so the scan gets
 * the next argument, scanning into many targets, formatting into a bounded buffer, copying doubles
 * byte by byte, and the status-text table. NextIntAfter puts a trailing 42 after the write
 * arguments, so a skipper is judged by whether va_arg then yields 42, with -1 meaning it refused.
 * ClassicRule wraps eatparams as the baseline that SkipWriteArguments must agree with wherever
 * both can classify a format.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "FormattedIO.h"
#include "StatusText.h"

namespace {

// Skips the write arguments of fmt with the given skipper and returns the
// int that follows them (the first scan target in a real query).
using Skipper = bool (*)(const char*, va_list&);

// The result of eatparams is not used; the adapter reports success so that it fits the Skipper
// signature.
bool ClassicRule(const char* format, va_list& ap)
{
    eatparams(format, ap);
    return true;
}

// The va_list goes to the skipper by reference, so its va_arg calls advance ap here as well;
// otherwise the va_arg below would read the first write argument instead of 42.
int NextIntAfter(Skipper skip, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int next = -1;
    if (skip(format, ap))
        next = va_arg(ap, int);
    va_end(ap);
    return next;
}

TEST(Eatparams, ClassicRuleSkipsByTheLetterAfterPercent)
{
    EXPECT_EQ(NextIntAfter(ClassicRule, ":FREQ %f\n", 1e9, 42), 42);
    EXPECT_EQ(NextIntAfter(ClassicRule, "%d %s %x\n", 1, "two", 3, 42), 42);
    // The %% consumes no argument, so only 2.5 must be skipped before 42 is reached.
    EXPECT_EQ(NextIntAfter(ClassicRule, "100%% %e\n", 2.5, 42), 42);
    EXPECT_EQ(NextIntAfter(ClassicRule, "%ld\n", 7L, 42), 42);
    EXPECT_EQ(NextIntAfter(ClassicRule, "%p %G\n", nullptr, 1.0, 42), 42);
}

TEST(SkipWriteArguments, AgreesWithTheClassicRuleWhereItClassifies)
{
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, ":FREQ %f\n", 1e9, 42), 42);
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%d %s %x\n", 1, "two", 3, 42), 42);
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%ld %%\n", 7L, 42), 42);
}

TEST(SkipWriteArguments, CountsFlagsWidthsPrecisionsAndLengthsAsPrintfDoes)
{
    // Each of these would hand a write argument to the scan under the classic rule.
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%.3f %+5d\n", 1.5, 9, 42), 42);
    // %Lf takes a long double, so it has to be skipped as one and not as a double, or 42 would be
    // read from the wrong place.
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%lf %Lf\n", 1.5, 2.5L, 42), 42);
    // Each * consumes an int before the value: 8 and 2 are width and precision, then 1.5 follows;
    // %c takes 'x' promoted to int, and %o takes 8.
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%*.*f %c %o\n", 8, 2, 1.5, 'x', 8, 42), 42);
    EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, "%lld %hhu %zu\n", 1LL, 2, size_t{3}, 42), 42);
}

TEST(SkipWriteArguments, RefusesWhatItCannotClassify)
{
    // Unknown letters, a lone %, an unfinished spec and length-conversion pairs that printf does
    // not define (L with d, h with f) all make the skipper refuse, so 42 is never read and -1
    // comes back.
    for (const char* format : {"%H\n", "%q\n", "%", "%5", "%Ld\n", "%hf\n"}) {
        EXPECT_EQ(NextIntAfter(relaycore::SkipWriteArguments, format, 1, 42), -1) << format;
    }
}

int ScanInts(const char* text, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int converted = relaycore::_vsscanf(text, format, ap);
    va_end(ap);
    return converted;
}

TEST(Vsscanf, EightConversionsFillEightTargets)
{
    int v[8] = {};
    EXPECT_EQ(
        ScanInts("1,2,3,4,5,6,7,8", "%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]),
        8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], i + 1);
}

std::string Format(char* buffer, size_t size, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int length = relaycore::FormatToBuffer(buffer, size, format, ap);
    va_end(ap);
    // A negative length means FormatToBuffer refused; otherwise exactly length bytes are taken
    // from buffer.
    return length < 0 ? "<refused>" : std::string(buffer, static_cast<size_t>(length));
}

TEST(FormatToBuffer, TextWithItsNulMustFit)
{
    char buffer[8];
    // An 8-byte buffer holds 7 characters plus the NUL; 8 characters leave no room for the NUL, so
    // the call is refused and the buffer is emptied rather than cut short.
    EXPECT_EQ(Format(buffer, sizeof buffer, "%s", "1234567"), "1234567");
    EXPECT_EQ(Format(buffer, sizeof buffer, "%s", "12345678"), "<refused>");
    EXPECT_EQ(buffer[0], '\0') << "no partial command is left behind";
    // A size of 0 is refused even for a one-character format.
    EXPECT_EQ(Format(buffer, 0, "x"), "<refused>");
}

TEST(SwapDouble, CopiesTheBytesUnchanged)
{
    const double value = -123.456;
    unsigned char bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    // The expected result is the same double, so the bytes must come through unchanged.
    EXPECT_EQ(relaycore::swap_double(bytes), value);
}

TEST(StatusText, KnownAndUnknownCodes)
{
    char text[256];
    EXPECT_EQ(relaycore::DescribeStatus(VI_SUCCESS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Operation completed successfully.");
    EXPECT_EQ(relaycore::DescribeStatus(VI_ERROR_CONN_LOST, text), VI_SUCCESS);
    EXPECT_STREQ(text, "The connection for the given session has been lost.");
    EXPECT_EQ(relaycore::DescribeStatus(VI_ERROR_MACHINE_NAVAIL, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Error Code not defined");
    // Queue overflow has no entry in the table, so the lookup gives null; DescribeStatus falls
    // back to its fixed text for such codes, as the case above shows.
    EXPECT_EQ(relaycore::FindStatusText(VI_ERROR_QUEUE_OVERFLOW), nullptr);
}

TEST(StatusText, EveryTextFitsVisaCustomaryBufferAndLongestIs168)
{
    size_t longest = 0;
// RELAY_STATUS_LIST expands RELAY_MEASURE once per entry, so every text in the table is measured
// without being listed here.
#define RELAY_MEASURE(name, code, text) longest = std::max(longest, std::strlen(text));
    RELAY_STATUS_LIST(RELAY_MEASURE)
#undef RELAY_MEASURE
    EXPECT_EQ(longest, 168u);
}

}  // namespace
