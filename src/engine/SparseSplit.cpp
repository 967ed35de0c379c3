#include "engine/SparseSplit.h"

#include <algorithm>

namespace {

// Steps of work (a pair, a list entry, an element) between two calls of
// the continuation: well under a millisecond.
constexpr int64_t kStepsPerCheck = 1 << 16;
// Fibonacci hashing: the top bits of the product spread consecutive ids.
constexpr uint64_t kHashFactor = 0x9E3779B97F4A7C15ull;

} // namespace

// Sizes v to n entries of `value` a piece at a time, asking between pieces:
// memory the process has not touched yet is slow to fault in, tens of
// milliseconds for the larger arrays of a few million lines.
bool TSparseSplit::sizeInSteps(std::vector<int32_t> &v, size_t n, int32_t value, TTicker &tick)
{
    v.clear();
    v.reserve(n);
    while (v.size() < n) {
        const size_t piece = std::min(n - v.size(), size_t(kStepsPerCheck));
        v.insert(v.end(), piece, value);
        if (!tick(int64_t(piece)))
            return false;
    }
    return true;
}

bool TSparseSplit::TTicker::operator()(int64_t steps)
{
    fSinceAsked += steps;
    if (fSinceAsked < kStepsPerCheck)
        return true;
    fSinceAsked = 0;
    return !fKeepGoing || fKeepGoing();
}

bool TSparseSplit::Find(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget,
                        const TContinue &keepGoing, TMeeting &meeting)
{
    TTicker tick(keepGoing);
    budget = std::min<int64_t>(budget, INT32_MAX - 2);
    return collectPairs(a, n1, b, n2, budget, tick) && rankPairs(tick) && findMeeting(n1, n2, budget, tick, meeting);
}

void TSparseSplit::Clear()
{
    *this = TSparseSplit();
}

bool TSparseSplit::collectPairs(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget,
                                TTicker &tick)
{
    // Chained hashing of b's positions, at most half full: the lists of b's
    // values come out in order, and for a value of a only its own bucket's
    // list is read. Entries of other values met on the way count against
    // the budget too, so that colliding values cannot make it quadratic.
    int bits = 1;
    while ((size_t(1) << bits) < 2 * size_t(n2))
        ++bits;
    if (!sizeInSteps(fHead, size_t(1) << bits, -1, tick) || !sizeInSteps(fNext, size_t(n2), 0, tick))
        return false;
    auto bucket = [bits](int32_t v) { return size_t((uint64_t(uint32_t(v)) * kHashFactor) >> (64 - bits)); };
    for (int j = n2 - 1; j >= 0; --j) {
        if (!tick())
            return false;
        int32_t &head = fHead[bucket(b[j])];
        fNext[size_t(j)] = head;
        head = j;
    }
    if (!sizeInSteps(fPairsFrom, size_t(n1) + 1, 0, tick))
        return false;
    fJ.clear();
    fJ.reserve(size_t(std::min<int64_t>(budget, int64_t(n1) + n2)));
    int64_t others = 0;
    for (int i = 0; i < n1; ++i) {
        fPairsFrom[size_t(i)] = int32_t(fJ.size());
        const int32_t v = a[i];
        for (int32_t j = fHead[bucket(v)]; j >= 0; j = fNext[size_t(j)]) {
            if (!tick())
                return false;
            if (b[j] != v) {
                if (++others > budget)
                    return false;
                continue;
            }
            if (int64_t(fJ.size()) >= budget)
                return false;
            fJ.push_back(j);
        }
    }
    fPairsFrom[size_t(n1)] = int32_t(fJ.size());
    return true;
}

bool TSparseSplit::rankPairs(TTicker &tick)
{
    const size_t count = fJ.size();
    const size_t n1 = fPairsFrom.size() - 1;
    if (!sizeInSteps(fEndRank, count, 0, tick) || !sizeInSteps(fStartRank, count, 0, tick))
        return false;
    // tails[r - 1]: the smallest j that ends a chain of r pairs so far. The
    // pairs of one i are ranked from the largest j down, so that none of
    // them extends another.
    std::vector<int32_t> &tails = fTails;
    tails.clear();
    for (size_t i = 0; i < n1; ++i) {
        const size_t from = size_t(fPairsFrom[i]);
        const size_t to = size_t(fPairsFrom[i + 1]);
        if (!tick(int64_t(to - from) + 1))
            return false;
        for (size_t p = to; p-- > from;) {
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
    std::vector<int32_t> &heads = fTails;
    heads.clear();
    for (size_t i = n1; i-- > 0;) {
        const size_t from = size_t(fPairsFrom[i]);
        const size_t to = size_t(fPairsFrom[i + 1]);
        if (!tick(int64_t(to - from) + 1))
            return false;
        for (size_t p = from; p < to; ++p) {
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

bool TSparseSplit::chainsByRank(int n1, int n2, int32_t longest, TTicker &tick)
{
    // Ordered so that no pair of a rank lies after another in both indices
    // (such a pair would have a higher rank): j never rises along a rank.
    const size_t count = fJ.size();
    auto onChain = [&](size_t p) { return fEndRank[p] + fStartRank[p] - 1 == longest; };
    fRankFrom.assign(size_t(longest) + 3, 0);
    for (size_t p = 0; p < count; ++p) {
        if (!tick())
            return false;
        if (onChain(p))
            ++fRankFrom[size_t(fEndRank[p]) + 1];
    }
    fRankFrom[1] = 1;
    fRankFrom[size_t(longest) + 2] = 1;
    for (size_t r = 1; r < fRankFrom.size(); ++r)
        fRankFrom[r] += fRankFrom[r - 1];
    if (!sizeInSteps(fChainI, size_t(fRankFrom.back()), 0, tick)
        || !sizeInSteps(fChainJ, size_t(fRankFrom.back()), 0, tick))
        return false;
    fChainI.front() = -1;
    fChainJ.front() = -1;
    fChainI.back() = n1;
    fChainJ.back() = n2;
    // fTails is free now: it serves as the fill position of each rank.
    std::vector<int32_t> &fill = fTails;
    fill.assign(fRankFrom.begin(), fRankFrom.end() - 1);
    for (int i = 0; i < n1; ++i) {
        const size_t from = size_t(fPairsFrom[size_t(i)]);
        const size_t to = size_t(fPairsFrom[size_t(i) + 1]);
        if (!tick(int64_t(to - from) + 1))
            return false;
        for (size_t p = to; p-- > from;) {
            if (!onChain(p))
                continue;
            const size_t at = size_t(fill[size_t(fEndRank[p])]++);
            fChainI[at] = i;
            fChainJ[at] = fJ[p];
        }
    }
    return true;
}

bool TSparseSplit::findMeeting(int n1, int n2, int64_t budget, TTicker &tick, TMeeting &meeting)
{
    int32_t longest = 0;
    for (int32_t r : fEndRank)
        longest = std::max(longest, r);
    if (longest == 0 || !chainsByRank(n1, n2, longest, tick))
        return false;

    const int64_t edits = int64_t(n1) + n2 - 2 * int64_t(longest);
    const bool forward = (edits & 1) != 0;
    const int64_t before = (edits + 1) / 2;
    // The highest diagonal the layer of points with `before` edits crosses,
    // and on it the last (forward) or first (backward) such point's x.
    int64_t bestK = INT64_MIN;
    int64_t bestX = 0;
    int64_t followers = 0;
    for (int32_t t = 0; t <= longest; ++t) {
        const int64_t s = before + 2 * int64_t(t);
        const auto nextI = fChainI.begin() + fRankFrom[size_t(t) + 1];
        const auto nextEnd = fChainI.begin() + fRankFrom[size_t(t) + 2];
        for (int32_t c = fRankFrom[size_t(t)]; c < fRankFrom[size_t(t) + 1]; ++c) {
            if (!tick())
                return false;
            const int64_t ci = fChainI[size_t(c)];
            const int64_t cj = fChainJ[size_t(c)];
            if (ci + cj + 2 > s)
                continue;
            // The pairs of the next rank after this one in both indices: a
            // stretch of the rank, past those with i <= ci and before those
            // with j <= cj.
            const auto lo = std::upper_bound(nextI, nextEnd, int32_t(ci));
            const auto jFrom = fChainJ.begin() + (lo - fChainI.begin());
            const auto jTo = fChainJ.begin() + (nextEnd - fChainI.begin());
            const auto hi = std::partition_point(jFrom, jTo, [cj](int32_t j) { return j > cj; });
            followers += hi - jFrom;
            if (followers > budget || !tick(hi - jFrom))
                return false;
            for (auto q = jFrom; q != hi; ++q) {
                const int64_t ni = fChainI[size_t(q - fChainJ.begin())];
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
