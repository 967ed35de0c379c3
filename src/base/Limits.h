#pragma once
// How much text one side may hold. Kept free of Qt: parlune-compare's front
// answers identical files before it loads the library that reads text, and
// must refuse what that library refuses.

#include <cstdint>
#include <unistd.h>

// The longest line and the most lines a list holds. A pane draws a line in
// pixels at 64-bit offsets, but its scroll bars count in int, so a line is
// kept well below 2^31 / character width; the line count keeps row offsets
// and the engine's arrays within their int indices. (long long is what
// qsizetype stands for on the 64-bit systems this builds for.)
constexpr long long kMaxLineLength = 200'000'000;
constexpr long long kMaxLineCount = 100'000'000;

// A quarter of the machine's physical memory, so that both texts and the
// line model built from them fit; 4 GiB where the size is unknown.
inline std::int64_t MachineSourceByteLimit()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::int64_t(1) << 32;
    return std::int64_t(pages) * pageSize / 4;
}
