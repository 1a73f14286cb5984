// Nothing may be thrown into the C callers of the interposed calls and of the control interface.
// Only std::exception is caught: the unwinding of a thread cancellation is no std::exception and
// must pass through untouched.
#ifndef SIMPCIE_BOUNDARY_GUARD_H
#define SIMPCIE_BOUNDARY_GUARD_H

#include <cerrno>
#include <new>
#include <system_error>

namespace simpcie {

// Runs `call`; an exception becomes `failure`, with its error number in errno.
template <typename Result, typename Call>
Result guardErrno(Result failure, Call&& call)
{
    try {
        return call();
    } catch (const std::system_error& error) {
        errno = error.code().value();
    } catch (const std::exception&) {
        errno = ENOMEM;
    }
    return failure;
}

// Runs `call`, which returns a negative errno value on failure; an exception becomes one.
template <typename Call>
int guardStatus(Call&& call)
{
    try {
        return call();
    } catch (const std::system_error& error) {
        return -error.code().value();
    } catch (const std::exception&) {
        return -ENOMEM;
    }
}

}  // namespace simpcie

#endif
