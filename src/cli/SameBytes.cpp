#include "cli/SameBytes.h"

#include "base/Limits.h"
#include "base/Posix.h"
#include "base/MappedFault.h"
#include "base/TwoThreads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

std::int64_t regularSize(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : -1;
}

// The name opened for reading if it is a regular file, else -1. It is
// looked at before it is opened for reading: opening a FIFO and closing it
// would let its writer go on, and then fail, before the full comparison
// opens it again. A path handle looks without opening, and the file it
// holds is then opened through /proc, so that no other file can take the
// name in between (without the system's own /proc, nothing is opened).
int openRegular(const char *path)
{
    const int handle = ::open(path, O_PATH | O_CLOEXEC);
    if (handle < 0)
        return -1;
    struct stat held;
    struct statfs proc;
    char name[32];
    int fd = -1;
    if (::fstat(handle, &held) == 0 && S_ISREG(held.st_mode) && ::statfs("/proc/self/fd", &proc) == 0
        && proc.f_type == PROC_SUPER_MAGIC) {
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", handle);
        fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat opened;
        if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != held.st_dev || opened.st_ino != held.st_ino)) {
            ::close(fd);
            fd = -1;
        }
    }
    ::close(handle);
    return fd;
}

bool endsAt(int fd, std::int64_t size)
{
    char extra;
    return ::pread(fd, &extra, 1, off_t(size)) == 0;
}

// From this size on, each half is compared on a core of its own.
constexpr std::int64_t kSplitFrom = std::int64_t(4) << 20;
// How many places of each file tell how the system maps it.
constexpr int kMapSamples = 8;

long threadFaults()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt + usage.ru_majflt : 0;
}

// Whether the system maps the two files' cached pages in 2 MB pieces:
// reading two bytes 1 MB apart in a piece then takes one fault, not two
// (a page at a time, the system maps at most 64 KB around a fault).
// Sampled at places spread over each file.
bool mappedInLargePieces(const char *const bytes[2], std::int64_t size)
{
    constexpr std::int64_t kPiece = 2 << 20;
    const std::int64_t pieces = size / kPiece;
    if (pieces < kMapSamples)
        return true;  // a few megabytes: either way is quick
    const long before = threadFaults();
    unsigned sum = 0;
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < kMapSamples; ++k) {
            const volatile char *piece = bytes[s] + pieces * k / kMapSamples * kPiece;
            sum += unsigned(piece[0]) + unsigned(piece[kPiece / 2]);
        }
    }
    static_cast<void>(sum);
    // One fault per place in large pieces, two a page at a time.
    return threadFaults() - before <= 2 * kMapSamples * 3 / 2;
}

// Compares [from, to) of the two mappings a megabyte at a time, so that a
// difference found on the other thread (`differs`) ends this one early.
// The whole 2 MB pieces compared are let go every 8 MB: the system keeps
// them in its cache, and the process does not come to hold both files.
bool sameMapped(const char *a, const char *b, std::int64_t from, std::int64_t to, std::atomic<bool> &differs)
{
    constexpr std::int64_t kStep = 1 << 20;
    constexpr std::int64_t kPiece = 2 << 20;
    constexpr std::int64_t kLetGoEvery = 8 << 20;
    std::int64_t kept = (from + kPiece - 1) / kPiece * kPiece;  // the first byte not let go
    for (std::int64_t at = from; at < to; at += kStep) {
        const size_t n = size_t(std::min(kStep, to - at));
        if (differs.load(std::memory_order_relaxed) || std::memcmp(a + at, b + at, n) != 0) {
            differs = true;
            return false;
        }
        const std::int64_t done = (at + std::int64_t(n)) / kPiece * kPiece;
        if (done - kept >= kLetGoEvery) {
            for (const char *bytes : {a, b})
                ::madvise(const_cast<char *>(bytes + kept), size_t(done - kept), MADV_DONTNEED);
            kept = done;
        }
    }
    return true;
}

// Compares [from, to) of the two open files read in pieces of 256 KB: both
// pieces stay in the core's cache between the copy in and the compare.
bool sameRead(int leftFd, int rightFd, std::int64_t from, std::int64_t to, std::atomic<bool> &differs)
{
    const size_t chunk = size_t(std::min<std::int64_t>(256 << 10, to - from));
    if (chunk == 0)
        return true;
    const std::unique_ptr<char[]> a(new char[chunk]), b(new char[chunk]);
    // Fewer bytes than asked for: an error, or the file shrank meanwhile.
    const auto readFull = [](int fd, char *into, size_t n, std::int64_t at) { return ReadFull(fd, into, n, at) == ssize_t(n); };
    for (std::int64_t at = from; at < to; at += std::int64_t(chunk)) {
        const size_t n = size_t(std::min<std::int64_t>(std::int64_t(chunk), to - at));
        if (differs.load(std::memory_order_relaxed) || !readFull(leftFd, a.get(), n, at)
            || !readFull(rightFd, b.get(), n, at) || std::memcmp(a.get(), b.get(), n) != 0) {
            differs = true;
            return false;
        }
    }
    return true;
}

} // namespace

TMappedPair::~TMappedPair()
{
    unmap();
}

bool TMappedPair::Map(const char *leftPath, const char *rightPath)
{
    unmap();
    const char *paths[2] = {leftPath, rightPath};
    for (int s = 0; s < 2; ++s) {
        fSide[s].fd = openRegular(paths[s]);
        if (fSide[s].fd < 0) {
            unmap();
            return false;
        }
    }
    fSize = regularSize(fSide[0].fd);
    // A file this small cannot pass the line model's limits (each line takes
    // a byte), so the answer is the full comparison's; a larger one is left
    // to it, to be refused there as it would be with any other output.
    if (fSize < 0 || regularSize(fSide[1].fd) != fSize || fSize > std::min(kMaxLineCount, kMaxLineLength)
        || fSize > MachineSourceByteLimit()) {
        unmap();
        return false;
    }
    // A size of whole pages is what the system gives files it makes up as
    // they are read (/sys), some of which map a device's memory: such a
    // pair is read, as the full comparison reads it, not mapped.
    if (fSize == 0 || fSize % ::sysconf(_SC_PAGE_SIZE) == 0)
        return true;
    fGuarded = MappedFault::Guard();
    if (!fGuarded) {
        unmap();
        return false;
    }
    for (int s = 0; s < 2; ++s) {
        void *base = ::mmap(nullptr, size_t(fSize), PROT_READ, MAP_PRIVATE, fSide[s].fd, 0);
        if (base == MAP_FAILED) {
            unmap();
            return false;
        }
        fSide[s].bytes = static_cast<const char *>(base);
        fSide[s].message = fPrefix + "Cannot read file \"" + paths[s] + "\": it became shorter while it was read\n";
        fSide[s].slot = MappedFault::Register(base, size_t(fSize), fSide[s].message.c_str(), fSide[s].message.size());
        if (fSide[s].slot < 0) {
            unmap();
            return false;
        }
    }
    return true;
}

bool TMappedPair::Same(TWay way) const
{
    const char *a = fSide[0].bytes, *b = fSide[1].bytes;
    const char *const bytes[2] = {a, b};
    std::atomic<bool> differs{false};
    // Where the system maps the files' cached pages in 2 MB pieces, they are
    // compared in place, at twice the speed of copying them out. Where it
    // maps them a page at a time (their cache is in small pieces), every
    // page costs a walk of the page tables, and copying them out in pieces
    // that stay in the core's cache is three times faster.
    const bool inPlace = !Mapped()                ? false
                         : way == TWay::Chosen ? mappedInLargePieces(bytes, fSize)
                                               : way == TWay::InPlace;
    auto compare = [&](std::int64_t from, std::int64_t to) {
        return inPlace ? sameMapped(a, b, from, to, differs) : sameRead(fSide[0].fd, fSide[1].fd, from, to, differs);
    };
    bool same = true;
    // From a few megabytes on, each half is compared on a core of its own.
    if (fSize >= kSplitFrom) {
        const std::int64_t half = fSize / 2;
        bool firstSame = false;
        try {
            RunOnTwoThreads([&] { firstSame = compare(0, half); }, [&] { same = compare(half, fSize); });
            same = same && firstSame;
        } catch (const std::system_error &) {
            // No second thread to be had: one compares it all.
            differs = false;
            same = compare(0, fSize);
        }
    } else {
        same = compare(0, fSize);
    }
    return same && endsAt(fSide[0].fd, fSize) && endsAt(fSide[1].fd, fSize);
}

void TMappedPair::unmap()
{
    for (int s = 0; s < 2; ++s) {
        TMapped &side = fSide[s];
        if (side.bytes) {
            MappedFault::Unregister(side.slot);
            side.slot = -1;
            ::munmap(const_cast<char *>(side.bytes), size_t(fSize));
            side.bytes = nullptr;
        }
        if (side.fd >= 0)
            ::close(side.fd);
        side.fd = -1;
    }
    if (fGuarded)
        MappedFault::Unguard();
    fGuarded = false;
    fSize = 0;  // a pair that failed to map reads nothing, and is not the same (no file ends)
}
