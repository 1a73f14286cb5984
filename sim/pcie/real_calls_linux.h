// The C library's own entry points behind the interposed ones (the next definition after this
// object in the lookup order, which under a sanitizer is the sanitizer's interceptor).
#ifndef SIMPCIE_REAL_CALLS_LINUX_H
#define SIMPCIE_REAL_CALLS_LINUX_H

#include <sys/types.h>

#include <cstddef>

namespace simpcie::real {

int open(const char* path, int flags, mode_t mode);
int open64(const char* path, int flags, mode_t mode);
int open_2(const char* path, int flags);
int open64_2(const char* path, int flags);
int openat(int dirfd, const char* path, int flags, mode_t mode);
int openat64(int dirfd, const char* path, int flags, mode_t mode);
int openat_2(int dirfd, const char* path, int flags);
int openat64_2(int dirfd, const char* path, int flags);
int close(int fd);
int ioctl(int fd, unsigned long request, void* argument);
void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset);
int munmap(void* address, std::size_t length);

}  // namespace simpcie::real

#endif
