#include "engine/BitSplit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// A row of the table is a bit vector over the columns: bit y is clear
// where the longest chain of a's first x elements with b's first y + 1
// elements is one longer than with b's first y. Bits past the last column
// stay set. Advancing a row by one element of a takes one addition with
// carry per word: V' = (V + (V & M)) | (V & ~M), M the element's columns.

namespace {

// A value on at least one column in this many words gets its own mask row.
constexpr int kDenseShare = 4;
// A row's own work besides its words (its match list, the loops' heads),
// in word steps: it dominates on narrow sub-problems.
constexpr int64_t kRowSteps = 16;
// Steps to look up a value of a, or to sort or merge a key of b.
constexpr int64_t kKeySteps = 16;
// Keys of b sorted apart before their runs are merged, asking in between.
constexpr size_t kSortPiece = size_t(1) << 14;
// Word steps between two calls of the continuation: well under a millisecond.
constexpr int64_t kWordsPerCheck = int64_t(1) << 18;

uint64_t reversed(uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return __builtin_bswap64(v);
}

// The population count instruction where the processor has it; the
// callers are cloned for it, as most of their work is counting.
#define PARLUNE_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))

inline int zeros(uint64_t v)
{
    return std::popcount(~v);
}

PARLUNE_POPCOUNT_CLONES int64_t zerosIn(const uint64_t *row, size_t words)
{
    int64_t n = 0;
    for (size_t w = 0; w < words; ++w)
        n += zeros(row[w]);
    return n;
}

#if defined(__x86_64__)
inline unsigned char addWithCarry(unsigned char carry, uint64_t a, uint64_t b, uint64_t *sum)
{
    unsigned long long s;
    carry = _addcarry_u64(carry, a, b, &s);
    *sum = s;
    return carry;
}
#else
inline unsigned char addWithCarry(unsigned char carry, uint64_t a, uint64_t b, uint64_t *sum)
{
    const bool c1 = __builtin_add_overflow(a, b, sum);
    const bool c2 = __builtin_add_overflow(*sum, uint64_t(carry), sum);
    return c1 || c2;
}
#endif

// Advances row v by match columns m from word `from`: every word up to
// `to`, then on while a carry runs, up to `words`.
inline void addRow(uint64_t *v, const uint64_t *m, int from, int to, int words)
{
    unsigned char carry = 0;
    int w = from;
    for (; w < to; ++w) {
        const uint64_t old = v[w];
        uint64_t sum;
        carry = addWithCarry(carry, old, old & m[w], &sum);
        v[w] = sum | (old & ~m[w]);
    }
    for (; carry && w < words; ++w) {
        const uint64_t old = v[w];
        uint64_t sum;
        carry = addWithCarry(carry, old, old & m[w], &sum);
        v[w] = sum | (old & ~m[w]);
    }
}

// Rows between two checkpoints: the square root of the row count keeps the
// checkpoints and one block of rows equally small.
int blockRows(int n1)
{
    return std::max(1, int(std::ceil(std::sqrt(double(n1) + 1))));
}

} // namespace

int64_t TBitSplit::Cost(int n1, int n2)
{
    return 4 * (int64_t(n1) + 1) * ((int64_t(n2) + 63) / 64 + kRowSteps);
}

int64_t TBitSplit::Memory(int n1, int n2)
{
    const int64_t words = (int64_t(n2) + 63) / 64;
    const int64_t rows = n1 / blockRows(n1) + 1 + blockRows(n1) + 2;
    // The dense mask rows: at most kDenseShare * n2 / words values, two rows each.
    return rows * words * 8 + (28 + 16 * kDenseShare) * int64_t(n2) + 12 * int64_t(n1);
}

void TBitSplit::Clear()
{
    *this = TBitSplit();
}

bool TBitSplit::tick(int64_t steps)
{
    fSinceAsked += steps;
    if (fSinceAsked < kWordsPerCheck)
        return true;
    fSinceAsked = 0;
    return !*fKeepGoing || (*fKeepGoing)();
}

bool TBitSplit::indexColumns(const int32_t *a, int n1, const int32_t *b, int n2)
{
    // Sorted (value, position) keys: the positions of one value come out
    // together and rising, and each of a's values finds its run by search.
    // Sorted in pieces, then merged, so that the work can be interrupted.
    fKeys.resize(size_t(n2));
    for (int j = 0; j < n2; ++j)
        fKeys[size_t(j)] = (uint64_t(uint32_t(b[j]) ^ 0x80000000u) << 32) | uint32_t(j);
    const size_t n = fKeys.size();
    for (size_t from = 0; from < n; from += kSortPiece) {
        std::sort(fKeys.begin() + std::ptrdiff_t(from), fKeys.begin() + std::ptrdiff_t(std::min(n, from + kSortPiece)));
        if (!tick(int64_t(kSortPiece) * kKeySteps))
            return false;
    }
    for (size_t width = kSortPiece; width < n; width *= 2) {
        for (size_t from = 0; from + width < n; from += 2 * width) {
            std::inplace_merge(fKeys.begin() + std::ptrdiff_t(from), fKeys.begin() + std::ptrdiff_t(from + width),
                               fKeys.begin() + std::ptrdiff_t(std::min(n, from + 2 * width)));
            if (!tick(int64_t(2 * width) * kKeySteps))
                return false;
        }
    }
    fPositions.resize(size_t(n2));
    for (int j = 0; j < n2; ++j)
        fPositions[size_t(j)] = int32_t(uint32_t(fKeys[size_t(j)]));
    fDenseOf.assign(size_t(n2), -1);
    fRowFrom.resize(size_t(n1));
    fRowTo.resize(size_t(n1));
    fDenseRow.assign(size_t(n1), -1);
    fDense.clear();
    const size_t words = size_t(fWords);
    const int last = 64 * fWords - 1;
    for (int x = 0; x < n1; ++x) {
        const uint64_t key = uint64_t(uint32_t(a[x]) ^ 0x80000000u) << 32;
        if (!tick(kKeySteps))
            return false;
        const auto from = std::lower_bound(fKeys.begin(), fKeys.end(), key);
        const auto to = std::upper_bound(from, fKeys.end(), key | 0xFFFFFFFFull);
        fRowFrom[size_t(x)] = int32_t(from - fKeys.begin());
        fRowTo[size_t(x)] = int32_t(to - fKeys.begin());
        if ((to - from) * kDenseShare < fWords)
            continue;
        // The first row of this value lays out its columns; later rows of
        // the same value find them through the value's first position.
        const int32_t first = fPositions[size_t(fRowFrom[size_t(x)])];
        if (fDenseOf[size_t(first)] < 0) {
            fDenseOf[size_t(first)] = int32_t(fDense.size() / (2 * words));
            fDense.resize(fDense.size() + 2 * words, 0);
            uint64_t *row = fDense.data() + fDense.size() - 2 * words;
            for (int32_t p = fRowFrom[size_t(x)]; p < fRowTo[size_t(x)]; ++p) {
                const int y = fPositions[size_t(p)];
                row[y >> 6] |= uint64_t(1) << (y & 63);
                row[words + size_t((last - y) >> 6)] |= uint64_t(1) << ((last - y) & 63);
            }
            if (!tick(2 * int64_t(words)))
                return false;
        }
        fDenseRow[size_t(x)] = fDenseOf[size_t(first)];
    }
    return true;
}

void TBitSplit::advance(uint64_t *v, int x, bool mirrored)
{
    const int32_t from = fRowFrom[size_t(x)];
    const int32_t to = fRowTo[size_t(x)];
    if (from == to)
        return;  // no column matches: the row stays as it is
    if (fDenseRow[size_t(x)] >= 0) {
        const uint64_t *mask = fDense.data() + size_t(2 * fDenseRow[size_t(x)] + mirrored) * size_t(fWords);
        addRow(v, mask, 0, fWords, fWords);
        return;
    }
    const int last = 64 * fWords - 1;
    auto bit = [&](int32_t y) { return mirrored ? last - y : y; };
    int lowWord = fWords;
    int highWord = 0;
    for (int32_t p = from; p < to; ++p) {
        const int at = bit(fPositions[size_t(p)]);
        fMask[size_t(at >> 6)] |= uint64_t(1) << (at & 63);
        lowWord = std::min(lowWord, at >> 6);
        highWord = std::max(highWord, at >> 6);
    }
    // Below the lowest match word nothing changes; past the highest only a
    // carry does, until it stops.
    addRow(v, fMask.data(), lowWord, highWord + 1, fWords);
    for (int32_t p = from; p < to; ++p)
        fMask[size_t(bit(fPositions[size_t(p)]) >> 6)] = 0;
}

PARLUNE_POPCOUNT_CLONES int TBitSplit::lookAtRow(int x, const uint64_t *forwardRow, const uint64_t *backwardRow, int yLo, int yHi)
{
    // Word w of the backward row seen from the first column: its bits run
    // the other way round.
    auto forwardWord = [&](int w) { return w < fWords ? forwardRow[w] : ~uint64_t(0); };
    auto backwardWord = [&](int w) { return w < fWords ? backwardRow[fWords - 1 - w] : ~uint64_t(0); };
    const int firstWord = yLo >> 6;
    // Chains before column 64 * w (z1) and from it on (z2).
    int64_t z1 = zerosIn(forwardRow, size_t(firstWord));
    int64_t z2 = zerosIn(backwardRow, size_t(fWords - firstWord));
    for (int w = firstWord; int64_t(w) * 64 <= yHi; ++w) {
        const uint64_t f = forwardWord(w);
        const uint64_t g = backwardWord(w);
        const int64_t y0 = int64_t(w) * 64;
        const int64_t edits0 = x + y0 - 2 * z1;
        // Within the word the sum of chains rises at most by f's clear
        // bits, and the edits before move by one per column.
        if (z1 + z2 + zeros(f) >= fLongest && fBefore >= edits0 - 64 && fBefore <= edits0 + 64) {
            const uint64_t gr = reversed(g);
            int64_t c1 = z1;
            int64_t c2 = z2;
            for (int t = 0; t < 64 && y0 + t <= yHi; ++t) {
                const int64_t y = y0 + t;
                if (y >= yLo && c1 + c2 == fLongest && x + y - 2 * c1 == fBefore)
                    return int(y);
                c1 += ((f >> t) & 1) ^ 1;
                c2 -= ((gr >> t) & 1) ^ 1;
            }
        }
        z1 += zeros(f);
        z2 -= zeros(g);
    }
    return -1;
}

bool TBitSplit::Find(const int32_t *a, int n1, const int32_t *b, int n2, const TContinue &keepGoing,
                     TMeeting &meeting)
{
    fKeepGoing = &keepGoing;
    fSinceAsked = 0;
    fN2 = n2;
    fWords = (n2 + 63) / 64;
    const size_t words = size_t(fWords);
    if (!indexColumns(a, n1, b, n2))
        return false;
    fMask.assign(words, 0);
    // Memory the process has not touched yet is slow to fault in: the rows
    // are sized a piece at a time, asking between pieces.
    auto size = [&](std::vector<uint64_t> &v, size_t n) {
        v.clear();
        v.reserve(n);
        while (v.size() < n) {
            const size_t piece = std::min(n - v.size(), size_t(kWordsPerCheck / 4));
            v.insert(v.end(), piece, 0);
            if (!tick(kWordsPerCheck))
                return false;
        }
        return true;
    };
    const int block = blockRows(n1);
    const size_t checkpoints = size_t(n1 / block) + 1;
    if (!size(fCheckpoints, checkpoints * words) || !size(fBlock, size_t(block) * words))
        return false;

    // Forward: row x is the state after a's first x elements.
    uint64_t *row = fBlock.data();
    std::fill(row, row + words, ~uint64_t(0));
    for (int x = 0; x <= n1; ++x) {
        if (x % block == 0)
            std::copy(row, row + words, fCheckpoints.begin() + std::ptrdiff_t(size_t(x / block) * words));
        if (x < n1) {
            advance(row, x, false);
            if (!tick(fWords + kRowSteps))
                return false;
        }
    }
    const int64_t longest = zerosIn(row, words);
    if (longest == 0)
        return false;
    fLongest = int32_t(longest);
    const int64_t edits = int64_t(n1) + n2 - 2 * longest;
    const bool forward = (edits & 1) != 0;
    fBefore = (edits + 1) / 2;

    // Backward, from the last row up, each block's forward rows made again
    // from its checkpoint. Row x's point with the smallest column is its
    // highest diagonal; on equal diagonals the forward pass stands on the
    // last point (the first row met from below), the backward pass on the
    // first. A row can do no better once the diagonal reaches its x.
    fBackward.assign(words, ~uint64_t(0));
    int64_t bestK = INT64_MIN;
    int64_t bestX = 0;
    for (int first = (n1 / block) * block; first >= 0; first -= block) {
        const int lastRow = std::min(n1, first + block - 1);
        if (bestK != INT64_MIN && (forward ? lastRow <= bestK : lastRow < bestK))
            break;
        std::copy_n(fCheckpoints.begin() + std::ptrdiff_t(size_t(first / block) * words), words, fBlock.begin());
        for (int x = first + 1; x <= lastRow; ++x) {
            uint64_t *r = fBlock.data() + size_t(x - first) * words;
            std::copy_n(r - words, words, r);
            advance(r, x - 1, false);
            if (!tick(fWords + kRowSteps))
                return false;
        }
        for (int x = lastRow; x >= first; --x) {
            if (bestK != INT64_MIN && (forward ? x <= bestK : x < bestK))
                break;
            const int64_t yLo = std::max<int64_t>(0, x - fBefore);
            int64_t yHi = std::min<int64_t>(n2, x + fBefore);
            if (bestK != INT64_MIN)
                yHi = std::min(yHi, forward ? x - bestK - 1 : x - bestK);
            if (yLo <= yHi) {
                const int y = lookAtRow(x, fBlock.data() + size_t(x - first) * words, fBackward.data(), int(yLo),
                                        int(yHi));
                if (y >= 0) {
                    bestK = int64_t(x) - y;
                    bestX = x;
                }
            }
            if (x > 0)
                advance(fBackward.data(), x - 1, true);
            if (!tick(2 * (fWords + kRowSteps)))
                return false;
        }
    }
    if (bestK == INT64_MIN)
        return false;
    meeting.x = int(bestX);
    meeting.y = int(bestX - bestK);
    meeting.forward = forward;
    meeting.costBefore = int(fBefore);
    meeting.costAfter = int(edits - fBefore);
    return true;
}
