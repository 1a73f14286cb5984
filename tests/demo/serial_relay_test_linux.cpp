// The serial-line library on a pseudo-terminal, and on ports that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "serialrelay.h"

namespace {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            const char* name = ptsname(master_);
            if (name != nullptr)
                path_ = name;
        }
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            close(master_);
    }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

bool DescriptorOpen(intptr_t handle)
{
    return fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

TEST(SerialRelay, OpensAPathAndClosesIt)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.path().empty());
    intptr_t port = SerialOpen(pty.path().c_str());
    ASSERT_GE(port, 0);
    EXPECT_TRUE(DescriptorOpen(port));
    // A pseudo-terminal has no modem lines: the request reaches the device and is refused.
    EXPECT_EQ(SerialSetRTS(port, 1), -1);
    EXPECT_EQ(SerialSetDTR(port, 0), -1);
    EXPECT_EQ(SerialClose(port), 0);
    EXPECT_FALSE(DescriptorOpen(port));
}

TEST(SerialRelay, APortThatCannotBeOpenedGivesAnInvalidHandleThatDoesNothing)
{
    for (const char* name : {"/nonexistent/serial/port", "COM200", ""}) {
        SCOPED_TRACE(name);
        intptr_t port = SerialOpen(name);
        EXPECT_EQ(port, -1);
        EXPECT_EQ(SerialSetRTS(port, 1), -1);
        EXPECT_EQ(SerialSetDTR(port, 1), -1);
        EXPECT_EQ(SerialClose(port), -1);
    }
    EXPECT_EQ(SerialOpen(nullptr), -1);
}

}  // namespace
