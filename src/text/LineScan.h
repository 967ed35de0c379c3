#pragma once
// Finds the lines of a buffer of bytes or of UTF-16 units, and which kinds
// of unit each holds, in one pass over the units: a file of short lines
// would otherwise pay for a search call and a scan loop per line.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct TByteKinds
{
    unsigned high = 0;  // some byte is not ASCII (bytes only: 0 for units)
    unsigned tabs = 0;
    unsigned crs = 0;

    // The kinds of the bytes s[0, len).
    static TByteKinds Of(const char *s, size_t len)
    {
        // No early exit, and byte-wide flags: the loop vectorises on whole
        // registers of bytes.
        uint8_t high = 0, tabs = 0, crs = 0;
        for (size_t i = 0; i < len; ++i) {
            high |= uint8_t(s[i]);
            tabs |= uint8_t(s[i] == '\t');
            crs |= uint8_t(s[i] == '\r');
        }
        return TByteKinds{high & 0x80u, tabs, crs};
    }
    // The kinds of the UTF-16 units s[0, len).
    static TByteKinds Of(const char16_t *s, size_t len)
    {
        uint8_t tabs = 0, crs = 0;
        for (size_t i = 0; i < len; ++i) {
            tabs |= uint8_t(s[i] == u'\t');
            crs |= uint8_t(s[i] == u'\r');
        }
        return TByteKinds{0, tabs, crs};
    }
};

namespace LineScan {

// The first LF in [p + from, p + n), or n.
inline size_t nextLf(const char *p, size_t from, size_t n)
{
    const void *hit = std::memchr(p + from, '\n', n - from);
    return hit ? size_t(static_cast<const char *>(hit) - p) : n;
}

inline size_t nextLf(const char16_t *p, size_t from, size_t n)
{
    for (size_t i = from; i < n; ++i)
        if (p[i] == u'\n')
            return i;
    return n;
}

#if defined(__SSE2__)
// Bit k of each mask stands for unit k of the 64 at p.
struct TMasks
{
    uint64_t lf, high, tab, cr;
};

inline TMasks masksOf(const char16_t *p)
{
    const __m128i lf = _mm_set1_epi16('\n');
    const __m128i tab = _mm_set1_epi16('\t');
    const __m128i cr = _mm_set1_epi16('\r');
    TMasks m{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // Sixteen units, whose equal ones are packed to one byte each.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k + 8));
        const auto bits = [&](__m128i unit) {
            const __m128i equal = _mm_packs_epi16(_mm_cmpeq_epi16(a, unit), _mm_cmpeq_epi16(b, unit));
            return uint64_t(uint32_t(_mm_movemask_epi8(equal))) << (16 * k);
        };
        m.lf |= bits(lf);
        m.tab |= bits(tab);
        m.cr |= bits(cr);
    }
    return m;
}

inline TMasks masksOf(const char *p)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    TMasks m{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        const int shift = 16 * k;
        m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
        m.high |= uint64_t(uint32_t(_mm_movemask_epi8(v))) << shift;
        m.tab |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)))) << shift;
        m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
    }
    return m;
}

// Bits [0, k) for k in [0, 64].
inline uint64_t lowBits(unsigned k)
{
    return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
}

inline void addKinds(TByteKinds &kinds, const TMasks &m, uint64_t span)
{
    kinds.high |= unsigned((m.high & span) != 0) << 7;
    kinds.tabs |= unsigned((m.tab & span) != 0);
    kinds.crs |= unsigned((m.cr & span) != 0);
}
#endif

// Calls line(begin, end, kinds) for every line of [p, p + n) that an LF
// ends (the LF left out), then for the units after the last LF, if any; a
// CR is only counted in the kinds. Stops early once line returns false.
// Unit: char or char16_t.
template <typename Unit, typename Fn>
void ForEachLfLine(const Unit *p, size_t n, Fn &&line)
{
    size_t start = 0;
#if defined(__SSE2__)
    size_t i = 0;
    TByteKinds kinds;  // of the bytes of the current line before byte i
    for (; i + 64 <= n; i += 64) {
        const TMasks m = masksOf(p + i);
        unsigned from = 0;  // where the current line's bytes in this block start
        for (uint64_t lfs = m.lf; lfs; lfs &= lfs - 1) {
            const unsigned at = unsigned(std::countr_zero(lfs));
            addKinds(kinds, m, lowBits(at) & ~lowBits(from));
            if (!line(start, i + at, kinds))
                return;
            kinds = TByteKinds{};
            start = i + at + 1;
            from = at + 1;
        }
        addKinds(kinds, m, ~lowBits(from));
    }
    // A line under way at the end of the blocks ends in the tail (or at the
    // end): its kinds so far are those of its bytes before i.
    if (start < i) {
        const size_t end = nextLf(p, i, n);
        const TByteKinds rest = TByteKinds::Of(p + i, end - i);
        if (!line(start, end, TByteKinds{kinds.high | rest.high, kinds.tabs | rest.tabs, kinds.crs | rest.crs}))
            return;
        start = end + 1;
    }
#endif
    while (start < n) {
        const size_t end = nextLf(p, start, n);
        if (!line(start, end, TByteKinds::Of(p + start, end - start)))
            return;
        start = end + 1;
    }
}

} // namespace LineScan
