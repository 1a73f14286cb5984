/*
 * Opens a simulated driver node read-write and maps one page each of its shared and register space
 * at the given offsets; on any failure it unmaps whichever page did map, closes the descriptor and
 * returns false.
 */
#include "sim_node.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace benchpcie {

namespace {
constexpr std::size_t kPageSize = 4096;
}  // namespace

bool OpenSimNode(const char* path, long sharedOffset, long registerOffset, SimNode& node)
{
    // The node is reset first, so a failed call leaves no stale descriptor or pointers behind.
    node = SimNode{};
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    void* shared = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, sharedOffset);
    void* registers = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, registerOffset);
    if (shared == MAP_FAILED || registers == MAP_FAILED) {
        if (shared != MAP_FAILED) {
            munmap(shared, kPageSize);
        }
        if (registers != MAP_FAILED) {
            munmap(registers, kPageSize);
        }
        close(fd);
        return false;
    }
    node.fd = fd;
    node.shared = shared;
    node.registers = registers;
    return true;
}

}  // namespace benchpcie
