// Opening, mapping and closing the simulated nodes with plain system calls, and every other path
// and descriptor left to the C library.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "node_fixture.h"

extern "C" {
// The entry points fortified and large-file builds call in place of open and openat.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace {

using simpcie_test::Node;
using simpcie_test::SimPcieBus;

using NodeAccess = SimPcieBus;

// Only the nodes the fixture's bus lists open (minor 0, minor 3 and the endpoint); the unlisted
// minors 1 and 15 and the out-of-range 16 fail with ENOENT. A node admits one opening at a time: a
// second open of pax0 fails with EBUSY until the first is closed, and then it opens again.
TEST_F(NodeAccess, OpensConfiguredNodesOnly)
{
    const struct {
        const char* path;
        int error;  // 0: opens
    } cases[] = {
        {"/dev/pax0", 0},      {"/dev/pax3", 0},       {"/dev/pcie_ep", 0},
        {"/dev/pax1", ENOENT}, {"/dev/pax15", ENOENT}, {"/dev/pax16", ENOENT},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that an errno left by an earlier case cannot satisfy the ENOENT
        // check.
        errno = 0;
        Node node(c.path);
        // With no flags given, Node opens with O_RDWR | O_CLOEXEC.
        EXPECT_EQ(node.ok(), c.error == 0) << c.path;
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
    Node pax("/dev/pax0");
    ASSERT_TRUE(pax.ok());
    // The bus counts pax0 as open in the kPax slot while this descriptor lives.
    EXPECT_EQ(simpcie_is_open(simpcie_test::kPax), 1);
    errno = 0;
    Node again("/dev/pax0");
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(errno, EBUSY);
    // Node::close sets the descriptor to -1, so the destructor's own close does nothing
    // afterwards.
    EXPECT_EQ(pax.close(), 0);
    EXPECT_EQ(simpcie_is_open(simpcie_test::kPax), 0);
    Node reopened("/dev/pax0");
    EXPECT_TRUE(reopened.ok());
}

// Each of the eight open variants, the fortified ones declared in the extern block above included,
// must open /dev/pax3 and mark the kNel slot open. A plain ::close must then release the slot.
TEST_F(NodeAccess, EveryOpenEntryPointReachesTheNode)
{
    const struct {
        const char* name;
        // Captureless lambdas convert to plain function pointers, so one table holds every variant
        // behind the same one-argument signature.
        int (*open)(const char*);
    } entries[] = {
        {"open", [](const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }},
        {"open64", [](const char* path) { return ::open64(path, O_RDWR | O_CLOEXEC); }},
        {"__open_2", [](const char* path) { return __open_2(path, O_RDWR | O_CLOEXEC); }},
        {"__open64_2", [](const char* path) { return __open64_2(path, O_RDWR | O_CLOEXEC); }},
        {"openat", [](const char* path) { return ::openat(AT_FDCWD, path, O_RDWR | O_CLOEXEC); }},
        {"openat64", [](const char* path) { return ::openat64(AT_FDCWD, path, O_RDWR | O_CLOEXEC); }},
        {"__openat_2", [](const char* path) { return __openat_2(AT_FDCWD, path, O_RDWR | O_CLOEXEC); }},
        {"__openat64_2", [](const char* path) { return __openat64_2(AT_FDCWD, path, O_RDWR | O_CLOEXEC); }},
    };
    for (const auto& entry : entries) {
        const int fd = entry.open("/dev/pax3");
        ASSERT_GE(fd, 0) << entry.name;
        EXPECT_EQ(simpcie_is_open(simpcie_test::kNel), 1) << entry.name;
        EXPECT_EQ(::close(fd), 0) << entry.name;
        // The slot has to be free again before the next entry is tried, because a node admits one
        // opening at a time and the next open would fail with EBUSY.
        EXPECT_EQ(simpcie_is_open(simpcie_test::kNel), 0) << entry.name;
    }
}

TEST_F(NodeAccess, HonoursCloseOnExecAndNonBlocking)
{
    // Without O_CLOEXEC and O_NONBLOCK, neither flag may show up on the descriptor.
    Node plain("/dev/pax0", O_RDWR);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(fcntl(plain.fd(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(plain.fd(), F_GETFL) & O_NONBLOCK, 0);

    Node flagged("/dev/pax3", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    ASSERT_TRUE(flagged.ok());
    EXPECT_NE(fcntl(flagged.fd(), F_GETFD) & FD_CLOEXEC, 0);
    char byte = 0;
    errno = 0;
    // With O_NONBLOCK and nothing queued to read, the read must return at once with EAGAIN rather
    // than wait.
    EXPECT_EQ(::read(flagged.fd(), &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// A node maps only one page at its shared offset and one at its register offset: pax0 at 0 and
// 8192, the endpoint at 16384 and 4096. Every other length, MAP_PRIVATE, offset 12288, and the
// other kind of node's two offsets fail with EINVAL. For pax0 the last two cases try 16384 and
// 4096; for the endpoint they try 0 and 8192.
TEST_F(NodeAccess, MapsThePagesAtTheirOffsetsOnly)
{
    const struct {
        const char* path;
        long shared;
        long registers;
    } nodes[] = {{"/dev/pax0", 0, 8192}, {"/dev/pcie_ep", 16384, 4096}};
    for (const auto& n : nodes) {
        Node node(n.path);
        ASSERT_TRUE(node.ok()) << n.path;
        // Only pax0 has its shared page at offset 0, so a zero shared offset picks the kPax slot.
        const int slot = n.shared == 0 ? simpcie_test::kPax : simpcie_test::kEndpoint;
        const struct {
            long offset;
            std::size_t length;
            int flags;
            int error;  // 0: maps
        } cases[] = {
            {n.shared, 4096, MAP_SHARED, 0},
            {n.registers, 4096, MAP_SHARED, 0},
            {n.shared, 8192, MAP_SHARED, EINVAL},
            {n.registers, 4095, MAP_SHARED, EINVAL},
            {n.shared, 4096, MAP_PRIVATE, EINVAL},
            {12288, 4096, MAP_SHARED, EINVAL},
            {n.shared == 0 ? 16384 : 0, 4096, MAP_SHARED, EINVAL},
            {n.shared == 0 ? 4096 : 8192, 4096, MAP_SHARED, EINVAL},
        };
        for (const auto& c : cases) {
            errno = 0;
            void* page = ::mmap(nullptr, c.length, PROT_READ | PROT_WRITE, c.flags, node.fd(), c.offset);
            if (c.error == 0) {
                ASSERT_NE(page, MAP_FAILED) << n.path << " offset " << c.offset;
                EXPECT_EQ(simpcie_mapping_count(slot), 1);
                EXPECT_EQ(::munmap(page, c.length), 0);
            } else {
                EXPECT_EQ(page, MAP_FAILED) << n.path << " offset " << c.offset << " length " << c.length;
                EXPECT_EQ(errno, c.error) << n.path << " offset " << c.offset;
            }
            // Checked after every case: a refused mapping must add nothing, and a munmap must take
            // the count back to 0.
            EXPECT_EQ(simpcie_mapping_count(slot), 0);
        }
    }
}

// A read position set while the node is closed is what the shared page shows after opening. The
// page stays readable after the descriptor is closed, and both mappings stay counted.
TEST_F(NodeAccess, SharedPageShowsTheInstrumentsReadPositionAndOutlivesTheDescriptor)
{
    // Set before opening, because the register tests show the bus refuses it with -EBUSY while the
    // node is open; 3584 is the start of block 14 (14 × 256).
    ASSERT_EQ(simpcie_set_read_position(simpcie_test::kPax, 3584), 0);
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok() && node.map());
    // Two mappings, because map() maps both the shared page and the register page.
    EXPECT_EQ(simpcie_mapping_count(simpcie_test::kPax), 2);
    EXPECT_EQ(node.readPosition(), 3584u);
    EXPECT_EQ(node.hostMessage(), 0u);
    EXPECT_EQ(node.close(), 0);
    EXPECT_EQ(node.readPosition(), 3584u);  // like any mapping, it stays until unmapped
    EXPECT_EQ(simpcie_mapping_count(simpcie_test::kPax), 2);
}

// Like a file, a read-only descriptor refuses a writable shared mapping with EACCES but accepts
// PROT_READ.
TEST_F(NodeAccess, ReadOnlyDescriptorMapsReadOnly)
{
    Node node("/dev/pax0", O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(node.ok());
    errno = 0;
    EXPECT_EQ(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, node.fd(), 0), MAP_FAILED);
    EXPECT_EQ(errno, EACCES);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, node.fd(), 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(::munmap(page, 4096), 0);
}

TEST_F(NodeAccess, UnknownRequestsFailWithNoSuchControl)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    // The node serves none of these requests, not even TCGETS or FIONREAD, which other descriptors
    // answer. Each must fail with ENOTTY. The 64-int argument leaves room for any request that
    // writes through its pointer.
    const unsigned long requests[] = {0, 0xA9FFul, 0x4008A904ul, 0x4008A801ul, TCGETS, FIONREAD};
    for (const unsigned long request : requests) {
        int argument[64] = {};
        errno = 0;
        EXPECT_EQ(::ioctl(node.fd(), request, argument), -1) << std::hex << request;
        EXPECT_EQ(errno, ENOTTY) << std::hex << request;
    }
    // Requests the kernel serves for every descriptor still work.
    int on = 1;
    // FIONBIO is handled for the descriptor itself rather than by the node, and it shows up as
    // O_NONBLOCK through fcntl.
    EXPECT_EQ(::ioctl(node.fd(), FIONBIO, &on), 0);
    EXPECT_NE(fcntl(node.fd(), F_GETFL) & O_NONBLOCK, 0);
}

// The node must match a request number on its low 32 bits only. When bit 31 of the number is set,
// holding it in an int and widening it with its sign fills the upper 32 bits with ones, so only
// the low half still equals the request.
TEST_F(NodeAccess, RequestNumbersCountByTheirLow32Bits)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    // The queued host command is what the PAX_GET_HOST_COMMAND request below must copy into the
    // buffer.
    ASSERT_EQ(simpcie_raise_host_command(simpcie_test::kPax, "SPHC01:SCAN?"), 0);
    // A request number held in an int and widened with its sign.
    const int narrow = static_cast<int>(simpcie::PAX_GET_HOST_COMMAND);
    char text[simpcie::kDriverTextBufferSize] = {};
    EXPECT_EQ(::ioctl(node.fd(), static_cast<unsigned long>(static_cast<long>(narrow)), text), 0);
    EXPECT_STREQ(text, "SPHC01:SCAN?");
}

// The child inherits the descriptor, but for the bus it is a plain one. The kPax slot reads as
// closed in the child, FIONREAD succeeds there although the node itself refuses it, and the
// child's close does not end the parent's opening, which still answers a query afterwards.
TEST_F(NodeAccess, ForkedChildDoesNotTakeTheNodesAlong)
{
    Node node("/dev/pax0");
    ASSERT_TRUE(node.ok());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child the inherited descriptor is a plain one and the bus has no opening.
        int waiting = -1;
        const bool plain = simpcie_is_open(simpcie_test::kPax) == 0 && ::ioctl(node.fd(), FIONREAD, &waiting) == 0;
        // _exit ends the child here, so it never returns into the test framework to run further
        // tests or report results a second time.
        _exit(plain && ::close(node.fd()) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(simpcie_is_open(simpcie_test::kPax), 1);
    EXPECT_EQ(node.query("*OPC?\n"), "1\n");
}

// No fixture and no bus nodes are involved. Files, directories, anonymous mappings, pipes and
// /dev/null must behave exactly as the C library and kernel make them.
TEST(OtherDescriptors, PassToTheCLibraryUntouched)
{
    char directory[] = "/tmp/simpcie-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/data";

    // With a zero mask the created mode is exactly 0604, so the fstat check below is exact; the
    // old mask is restored right after.
    const mode_t oldMask = umask(0);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0604);
    umask(oldMask);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    ASSERT_EQ(ftruncate(fd, 8192), 0);

    // Offsets and lengths a node refuses are fine on a file, private mappings too.
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 4096);
    // A private mapping at offset 4096 would be refused on a node; here it must succeed.
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(::munmap(page, 4096), 0);
    void* anonymous = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    EXPECT_EQ(::munmap(anonymous, 4096), 0);

    const int relative = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(relative, 0);
    // Opened relative to a real directory descriptor, which openat must resolve as usual.
    const int again = ::openat(relative, "data", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(again, 0);
    EXPECT_EQ(::close(again), 0);
    EXPECT_EQ(::close(relative), 0);
    EXPECT_EQ(::close(fd), 0);
    errno = 0;
    // A second close of the same descriptor must fail with EBADF.
    EXPECT_EQ(::close(fd), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(rmdir(directory), 0);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    int waiting = 0;
    // Unlike a node, a pipe answers FIONREAD, here with the 3 bytes written.
    EXPECT_EQ(::ioctl(ends[0], FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(::close(ends[0]), 0);
    EXPECT_EQ(::close(ends[1]), 0);

    // /dev/null is a real character device that is not on the bus, so it opens and stats normally.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(fstat(null, &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(::close(null), 0);
}

}  // namespace
