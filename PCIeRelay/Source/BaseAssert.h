// Programming errors in the runtime stop the process in every build type, NDEBUG or not.
#ifndef BRANTEL_BASE_ASSERT_H
#define BRANTEL_BASE_ASSERT_H

#include <cstdio>
#include <cstdlib>

namespace Brantel {

[[noreturn]] inline void assertionFailed(const char* expression, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Brantel

#define BRANTEL_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::Brantel::assertionFailed(#condition, __FILE__, __LINE__, __func__))

#endif
