/*
 * Portable form of RunProcess built on testsupport::ChildProcess. The whole input is sent and the
 * child's input closed before waiting, and one deadline taken at the start caps the wait to what
 * the send left.
 */
#include "process_runner.h"

#include "child_process.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds bound)
{
    ProcessResult result;
    testsupport::ChildProcess child(program, args, {extraEnvironment, true});
    if (!child.started())
        return result;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // A program that stops reading early leaves the rest of its script unread; that is its answer.
    child.send(input, bound);
    // Closing the input gives the child end of input, which a program reading until end of input
    // needs in order to stop.
    child.closeInput();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A send that used up the whole bound leaves a negative remainder, which is clamped to a zero
    // wait.
    result.exitCode = child.waitForExit(std::max(left, std::chrono::milliseconds(0)));
    result.timedOut = !child.ended();
    result.output = child.output();
    return result;
}
