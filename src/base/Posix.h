#pragma once
// Small wrappers of the system's file calls, shared by every layer.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <utility>

// An open file descriptor, closed on every way out.
class TFd
{
public:
    TFd() = default;
    explicit TFd(int fd) : fFd(fd) {}
    ~TFd() { reset(); }
    TFd(TFd &&other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fFd, -1));
        return *this;
    }
    int get() const { return fFd; }
    bool valid() const { return fFd >= 0; }
    // Closes the descriptor held and holds fd.
    void reset(int fd = -1);

private:
    int fFd = -1;
};

// Opens path for reading, retrying an interrupted call; a TFd that is not
// valid, with errno set, when it cannot.
TFd OpenForReading(const char *path, int extraFlags = 0);

// Reads n bytes into buf, at offset at (or from the file's position when at
// is negative), retrying short reads and interrupted calls: the bytes read,
// fewer at the end of the file, or -1 on an error (errno set).
ssize_t ReadFull(int fd, char *buf, size_t n, int64_t at = -1);
