#include "base/Prefault.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

bool PrefaultForWrite(void *p, size_t bytes)
{
#if defined(__linux__)
    // Below this the call saves too few faults to pay for itself.
    constexpr size_t kLeast = size_t(64) << 10;
    constexpr uintptr_t kPage = 4096;
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
    if (bytes < kLeast)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = (start + bytes) & ~(kPage - 1);
    // In pieces: the call holds the process's memory map for its whole
    // range, and a thread that maps or unmaps memory meanwhile waits for
    // it, and then every thread that faults a page waits behind that one
    // (the window's thread too).
    constexpr uintptr_t kPiece = uintptr_t(8) << 20;
    bool ok = last > first;
    for (uintptr_t at = first; at < last && ok; at += kPiece)
        ok = ::madvise(reinterpret_cast<void *>(at), std::min(kPiece, last - at), kPopulateWrite) == 0;
    return ok;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
}
