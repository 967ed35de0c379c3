#include "compare/SparseSplit.h"

#include <algorithm>

namespace {

// How many elements or pairs pass between two calls of the continuation.
constexpr int64_t kCheckEvery = 1 << 16;
// Fibonacci hashing: the top bits of the product spread consecutive ids.
constexpr uint64_t kHashFactor = 0x9E3779B97F4A7C15ull;

bool proceed(const TSparseSplit::TContinue &keepGoing, int64_t step)
{
    return (step & (kCheckEvery - 1)) != 0 || !keepGoing || keepGoing();
}

} // namespace

bool TSparseSplit::Find(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget,
                        const TContinue &keepGoing, TMeeting &meeting)
{
    const bool found = collectPairs(a, n1, b, n2, budget, keepGoing) && rankPairs(keepGoing)
                       && findMeeting(n1, n2, budget, keepGoing, meeting);
    fHead.clear();
    fPairsFrom.clear();
    fJ.clear();
    fEndRank.clear();
    fStartRank.clear();
    return found;
}

void TSparseSplit::Clear()
{
    fHead = {};
    fNext = {};
    fPairsFrom = {};
    fJ = {};
    fEndRank = {};
    fStartRank = {};
}

bool TSparseSplit::collectPairs(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget,
                                const TContinue &keepGoing)
{
    // Chained hashing of b's positions, at most half full: the lists of b's
    // values come out in order, and for a value of a only its own bucket's
    // list is read.
    int bits = 1;
    while ((size_t(1) << bits) < 2 * size_t(n2))
        ++bits;
    fHead.assign(size_t(1) << bits, -1);
    fNext.resize(size_t(n2));
    auto bucket = [bits](int32_t v) { return size_t((uint64_t(uint32_t(v)) * kHashFactor) >> (64 - bits)); };
    for (int j = n2 - 1; j >= 0; --j) {
        if (!proceed(keepGoing, j))
            return false;
        int32_t &head = fHead[bucket(b[j])];
        fNext[size_t(j)] = head;
        head = j;
    }
    fPairsFrom.resize(size_t(n1) + 1);
    fJ.clear();
    for (int i = 0; i < n1; ++i) {
        if (!proceed(keepGoing, i))
            return false;
        fPairsFrom[size_t(i)] = int64_t(fJ.size());
        const int32_t v = a[i];
        for (int32_t j = fHead[bucket(v)]; j >= 0; j = fNext[size_t(j)]) {
            if (b[j] != v)
                continue;
            if (int64_t(fJ.size()) >= budget)
                return false;
            fJ.push_back(j);
        }
    }
    fPairsFrom[size_t(n1)] = int64_t(fJ.size());
    return true;
}

bool TSparseSplit::rankPairs(const TContinue &keepGoing)
{
    const size_t count = fJ.size();
    const size_t n1 = fPairsFrom.size() - 1;
    fEndRank.assign(count, 0);
    fStartRank.assign(count, 0);
    // tails[r - 1]: the smallest j that ends a chain of r pairs so far. The
    // pairs of one i are ranked from the largest j down, so that none of
    // them extends another.
    std::vector<int32_t> tails;
    for (size_t i = 0; i < n1; ++i) {
        if (!proceed(keepGoing, int64_t(i)))
            return false;
        for (size_t p = size_t(fPairsFrom[i + 1]); p-- > size_t(fPairsFrom[i]);) {
            const int32_t j = fJ[p];
            const size_t below = size_t(std::lower_bound(tails.begin(), tails.end(), j) - tails.begin());
            if (below == tails.size())
                tails.push_back(j);
            else
                tails[below] = j;
            fEndRank[p] = int32_t(below + 1);
        }
    }
    // From the back, the mirror image: heads[r - 1] is the largest j that
    // starts a chain of r pairs so far, and they fall as r rises.
    std::vector<int32_t> &heads = tails;
    heads.clear();
    for (size_t i = n1; i-- > 0;) {
        if (!proceed(keepGoing, int64_t(i)))
            return false;
        for (size_t p = size_t(fPairsFrom[i]); p < size_t(fPairsFrom[i + 1]); ++p) {
            const int32_t j = fJ[p];
            const size_t above = size_t(
                std::partition_point(heads.begin(), heads.end(), [j](int32_t h) { return h > j; }) - heads.begin());
            if (above == heads.size())
                heads.push_back(j);
            else
                heads[above] = j;
            fStartRank[p] = int32_t(above + 1);
        }
    }
    return true;
}

bool TSparseSplit::findMeeting(int n1, int n2, int64_t budget, const TContinue &keepGoing, TMeeting &meeting)
{
    int32_t longest = 0;
    for (int32_t r : fEndRank)
        longest = std::max(longest, r);
    if (longest == 0)
        return false;

    // The pairs on longest chains by rank, each rank by increasing i and,
    // for one i, decreasing j; then no pair of a rank lies after another in
    // both indices, so j never rises along a rank. Rank 0 is the grid's
    // start, before the first elements, and rank longest + 1 its end.
    const size_t count = fJ.size();
    const size_t pairedLength = fPairsFrom.size() - 1;
    std::vector<int32_t> start(size_t(longest) + 3, 0);
    auto onChain = [&](size_t p) { return fEndRank[p] + fStartRank[p] - 1 == longest; };
    for (size_t p = 0; p < count; ++p)
        if (onChain(p))
            ++start[size_t(fEndRank[p]) + 1];
    start[1] = 1;
    start[size_t(longest) + 2] = 1;
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<int32_t> chainI(size_t(start.back()));
    std::vector<int32_t> chainJ(size_t(start.back()));
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        chainI[0] = -1;
        chainJ[0] = -1;
        chainI.back() = n1;
        chainJ.back() = n2;
        for (size_t i = 0; i < pairedLength; ++i) {
            for (size_t p = size_t(fPairsFrom[i + 1]); p-- > size_t(fPairsFrom[i]);) {
                if (!onChain(p))
                    continue;
                const size_t at = size_t(fill[size_t(fEndRank[p])]++);
                chainI[at] = int32_t(i);
                chainJ[at] = fJ[p];
            }
        }
    }

    const int64_t edits = int64_t(n1) + n2 - 2 * int64_t(longest);
    const bool forward = (edits & 1) != 0;
    const int64_t before = (edits + 1) / 2;
    // The highest diagonal the layer of points with `before` edits crosses,
    // and on it the last (forward) or first (backward) such point's x.
    int64_t bestK = INT64_MIN;
    int64_t bestX = 0;
    int64_t visited = 0;
    for (int32_t t = 0; t <= longest; ++t) {
        const int64_t s = before + 2 * int64_t(t);
        const auto nextI = chainI.begin() + start[size_t(t) + 1];
        const auto nextEnd = chainI.begin() + start[size_t(t) + 2];
        for (int32_t c = start[size_t(t)]; c < start[size_t(t) + 1]; ++c) {
            const int64_t ci = chainI[size_t(c)];
            const int64_t cj = chainJ[size_t(c)];
            if (ci + cj + 2 > s)
                continue;
            // The pairs of the next rank after this one in both indices: a
            // stretch of the rank, past those with i <= ci and before those
            // with j <= cj.
            const auto lo = std::upper_bound(nextI, nextEnd, int32_t(ci));
            const auto jFrom = chainJ.begin() + (lo - chainI.begin());
            const auto jTo = chainJ.begin() + (nextEnd - chainI.begin());
            const auto hi = std::partition_point(jFrom, jTo, [cj](int32_t j) { return j > cj; });
            for (auto q = jFrom; q != hi; ++q) {
                if (!proceed(keepGoing, ++visited) || visited > budget)
                    return false;
                const int64_t ni = chainI[size_t(q - chainJ.begin())];
                const int64_t nj = *q;
                if (ni + nj < s)
                    continue;
                // The box [ci + 1, ni] x [cj + 1, nj] meets x + y = s at
                // most at x = min(ni, s - cj - 1), on its highest diagonal.
                const int64_t xHigh = std::min(ni, s - cj - 1);
                const int64_t kHigh = 2 * xHigh - s;
                if (kHigh > bestK) {
                    bestK = kHigh;
                    bestX = xHigh;
                } else if (kHigh == bestK) {
                    bestX = forward ? std::max(bestX, xHigh) : std::min(bestX, xHigh);
                }
            }
        }
    }
    if (bestK == INT64_MIN)
        return false;
    meeting.x = int(bestX);
    meeting.y = int(bestX - bestK);
    meeting.forward = forward;
    meeting.costBefore = int(before);
    meeting.costAfter = int(edits - before);
    return true;
}
