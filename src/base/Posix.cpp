/*
 * Implements the descriptor holder and the open and read loops, each retrying calls that a signal
 * interrupted.
 */
#include "base/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void TFd::reset(int fd)
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = fd;
}

TFd OpenForReading(const char *path, int extraFlags)
{
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC | extraFlags);
    while (fd < 0 && errno == EINTR);
    return TFd(fd);
}

ssize_t ReadFull(int fd, char *buf, size_t n, int64_t at)
{
    size_t have = 0;
    while (have < n) {
        const ssize_t got = at < 0 ? ::read(fd, buf + have, n - have)
                                   : ::pread(fd, buf + have, n - have, off_t(at + int64_t(have)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the short count is returned, not an error.
        if (got == 0)
            break;
        have += size_t(got);
    }
    return ssize_t(have);
}
