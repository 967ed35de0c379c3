// How the engine picks the way it splits a sub-problem: the bounded or
// plain search (DiffSplit.cpp), the split from matching pairs (SparseSplit)
// or from bit-vector rows (BitSplit), and what each may cost before the
// next is tried (Tuning.h). The recursion that calls it is in Diff.cpp.

#include "engine/Diff.h"

#include "engine/Tuning.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace EngineTuning;

namespace {

template <typename T> constexpr bool kIsInt = std::is_same_v<T, int32_t>;

} // namespace

// Bounded where a bound is known; otherwise plain, turning bounded when a
// search runs long, with a bound of the lower bound plus a slack that grows
// while the attempts give up. Each attempt has an allowance of visits near
// what a bounded search within that slack takes, so that a pair whose lower
// bound is far too low (blocks moved about) loses little before it is
// searched plainly.
template <typename T>
TDiff::TSplit TDiff::chooseSplit(int offset1, int offset2, int len1, int len2, int bound)
{
    const bool sparse = sparseAllowed<T>();
    const bool bits = bitAllowed<T>();
    if (bits && fOptions.bitSplitUse == TBitSplitUse::Always) {
        const TSplit s = bitSplit(offset1, offset2, len1, len2);
        if (s.kind != TSplit::GaveUp)
            return s;
    }
    if (sparse && fOptions.sparseSplitUse == TSparseSplitUse::Always) {
        const TSplit s = sparseSplit(offset1, offset2, len1, len2, INT64_MAX);
        if (s.kind != TSplit::GaveUp)
            return s;
    }
    // With a bound, the pairs or the rows are tried once, when the search
    // would cost enough to pay for them.
    bool pairsTried = false;
    auto pairsFor = [&](int lower) {
        const int64_t visits = searchVisits(len1, len2, bound, lower);
        pairsTried = true;
        if (visits < kSparseVisitsPerElement * (int64_t(len1) + len2))
            return TSplit{};
        return pairsOrBits<T>(offset1, offset2, len1, len2, visits, countPairs(offset1, offset2, len1, len2));
    };

    if (fBound.Prepared() && bound != kNoBound) {
        const int lower = fBound.Edits(offset1 - fBoundBase, offset1 - fBoundBase + len1,
                                       offset2 - fBoundBase, offset2 - fBoundBase + len2);
        if (sparse || bits) {
            const TSplit s = pairsFor(lower);
            if (s.kind != TSplit::GaveUp)
                return s;
        }
        const TSplit s = split<T>(offset1, offset2, len1, len2, bound, INT32_MAX, nullptr);
        if (s.kind != TSplit::GaveUp)
            return s;
        // Not for a true bound; the plain search below is the answer anyway.
    } else if (!fBoundTried && fOptions.boundFromStep > 0) {
        const TSplit s = split<T>(offset1, offset2, len1, len2, kNoBound, fOptions.boundFromStep, nullptr);
        if (s.kind != TSplit::GaveUp)
            return s;
        fBoundTried = true;
        if (fBound.Prepared() || prepareBound<T>()) {
            const int lower = fBound.Edits(offset1 - fBoundBase, offset1 - fBoundBase + len1,
                                           offset2 - fBoundBase, offset2 - fBoundBase + len2);
            for (; fSlack <= kLastSlack; fSlack *= kSlackGrowth) {
                const int64_t attemptBound = int64_t(lower) + fSlack;
                if (attemptBound >= int64_t(len1) + len2)
                    break;  // no narrower than the plain search
                int64_t allowance = 2 * attemptBound * fSlack + kAttemptVisitsBase;
                const TSplit t = split<T>(offset1, offset2, len1, len2, int(attemptBound), INT32_MAX, &allowance);
                if (t.kind != TSplit::GaveUp)
                    return t;
            }
        }
    }
    if ((sparse || bits) && bound != kNoBound && !pairsTried) {
        const TSplit s = pairsFor(std::abs(len1 - len2));
        if (s.kind != TSplit::GaveUp)
            return s;
    } else if ((sparse || bits) && bound == kNoBound) {
        const TSplit s = searchTryingPairs<T>(offset1, offset2, len1, len2);
        if (s.kind != TSplit::GaveUp)
            return s;
    }
    return split<T>(offset1, offset2, len1, len2, kNoBound, INT32_MAX, nullptr);
}

// A plain search of unknown cost, stopped now and then to try the pairs
// with a budget that grows with what the search has cost, so that neither
// costs much more than the other, and the bit-vector rows once the search
// has cost more than they would; each stop starts the search again, at
// about a sixteenth of the next one's cost. GaveUp once neither is left
// to try: the search then goes on plainly.
template <typename T>
TDiff::TSplit TDiff::searchTryingPairs(int offset1, int offset2, int len1, int len2)
{
    const int64_t pairs = countPairs(offset1, offset2, len1, len2);
    bool pairsLeft = sparseAllowed<T>();
    const bool bits = bitAllowed<T>() && bitSplitPays(len1, len2, INT64_MAX);
    // The step from which the rows cost less than the search so far.
    const int64_t bitsStep = int64_t(std::ceil(std::sqrt(double(TBitSplit::Cost(len1, len2) / kBitWordsPerVisit))));
    for (int64_t step = sparseStep(len1, len2); step <= std::max(len1, len2);) {
        const TSplit s = split<T>(offset1, offset2, len1, len2, kNoBound, int(step), nullptr);
        if (s.kind != TSplit::GaveUp)
            return s;
        const int64_t visits = step * step;
        const TSplit t = pairsOrBits<T>(offset1, offset2, len1, len2, visits, pairs);
        if (t.kind != TSplit::GaveUp)
            return t;
        pairsLeft = pairsLeft && visits / kVisitsPerPair < kSparseMaxPairs && pairs <= kSparseMaxPairs;
        if (!pairsLeft && !bits)
            break;
        step = bits && step < bitsStep ? std::min(step * kStepGrowth, bitsStep) : step * kStepGrowth;
    }
    return TSplit{};
}

// The split from the matching pairs or from the bit-vector rows, whichever
// costs less, where it costs less than a search of `visits`; GaveUp when
// neither does or the one tried gave up. `pairs` is the count of matching
// pairs, -1 when not known: the pairs are then tried first.
template <typename T>
TDiff::TSplit TDiff::pairsOrBits(int offset1, int offset2, int len1, int len2, int64_t visits, int64_t pairs)
{
    const bool bits = bitAllowed<T>() && bitSplitPays(len1, len2, INT64_MAX);
    const int64_t bitVisits = TBitSplit::Cost(len1, len2) / kBitWordsPerVisit;
    const int64_t budget = pairBudget(len1, len2, visits);
    const bool pairsFirst = pairs < 0 || (pairs <= budget && (!bits || pairs * kVisitsPerPair <= bitVisits));
    if (sparseAllowed<T>() && pairsFirst) {
        const TSplit t = sparseSplit(offset1, offset2, len1, len2, budget);
        if (t.kind != TSplit::GaveUp)
            return t;
    }
    if (bits && visits >= bitVisits)
        return bitSplit(offset1, offset2, len1, len2);
    return TSplit{};
}

// The pairs of equal elements of a sub-problem, from each value's count on
// both sides; -1 without a promise on the values' range.
int64_t TDiff::countPairs(int offset1, int offset2, int len1, int len2)
{
    if (fIdLimit <= 0)
        return -1;
    fValueCount.resize(size_t(fIdLimit));
    const int32_t *A = Ints1 + offset1;
    const int32_t *B = Ints2 + offset2;
    int64_t pairs = 0;
    for (int j = 0; j < len2; ++j) {
        if (B[j] < 0 || B[j] >= fIdLimit) {
            for (int k = 0; k < j; ++k)
                fValueCount[size_t(B[k])] = 0;
            return -1;
        }
        ++fValueCount[size_t(B[j])];
    }
    for (int i = 0; i < len1; ++i)
        if (A[i] >= 0 && A[i] < fIdLimit)
            pairs += fValueCount[size_t(A[i])];
    for (int j = 0; j < len2; ++j)
        fValueCount[size_t(B[j])] = 0;
    return pairs;
}

template <typename T>
bool TDiff::bitAllowed() const
{
    return kIsInt<T> && fOptions.bitSplitUse != TBitSplitUse::Never
           && (fOptions.bitSplitUse == TBitSplitUse::Always || !fMayHandOver);
}

bool TDiff::bitSplitPays(int len1, int len2, int64_t visits)
{
    return TBitSplit::Memory(len1, len2) <= kBitSplitMaxBytes
           && visits >= TBitSplit::Cost(len1, len2) / kBitWordsPerVisit;
}

template <typename T>
bool TDiff::sparseAllowed() const
{
    // A search on a budget hands a long script over to the closed form,
    // which takes a unique-matched pair whole; the pairs come after it.
    return kIsInt<T> && fOptions.sparseSplitUse != TSparseSplitUse::Never
           && (fOptions.sparseSplitUse == TSparseSplitUse::Always || !fMayHandOver);
}

// A search within a bound takes about half the bound in steps, each over
// the diagonals a path within the bound may still take: about as many as
// the bound exceeds the lower bound on the edits. Points past the grid's
// edge are never dropped, so once the steps outgrow the shorter side, a
// pass covers about every diagonal it reaches.
int64_t TDiff::searchVisits(int len1, int len2, int bound, int lower)
{
    const int64_t half = int64_t(bound) / 2;
    const int64_t past = std::max<int64_t>(0, half - 2 * int64_t(std::min(len1, len2)));
    return half * (int64_t(bound) - lower + 1) + past * past;
}

// The pairs to try for a search expected to cost `visits`.
int64_t TDiff::pairBudget(int len1, int len2, int64_t visits)
{
    return std::max(kSparsePairsPerElement * (int64_t(len1) + len2),
                    std::min(visits / kVisitsPerPair, kSparseMaxPairs));
}

// The step of a plain search after which it tries the pairs.
int TDiff::sparseStep(int len1, int len2)
{
    return int(std::sqrt(double(kSparseVisitsPerElement) * (double(len1) + len2)));
}

TDiff::TSplit TDiff::sparseSplit(int offset1, int offset2, int len1, int len2, int64_t budget)
{
    TSplit result;
    TSparseSplit::TMeeting meeting;
    const int32_t *A = Ints1 + offset1;
    const int32_t *B = Ints2 + offset2;
    const bool found = fSparse.Find(A, len1, B, len2, budget, [this] {
        yield();
        return !stopped();
    }, meeting);
    if (stopped()) {
        result.kind = TSplit::Stopped;
        return result;
    }
    if (!found)
        return result;
    ++fSparseSplits;
    return splitAt(meeting, A, B, len1, len2);
}

TDiff::TSplit TDiff::bitSplit(int offset1, int offset2, int len1, int len2)
{
    TSparseSplit::TMeeting meeting;
    const int32_t *A = Ints1 + offset1;
    const int32_t *B = Ints2 + offset2;
    const bool found = fBitSplit.Find(A, len1, B, len2, [this] {
        yield();
        return !stopped();
    }, meeting);
    if (stopped())
        return TSplit{TSplit::Stopped};
    if (!found)
        return TSplit{};
    ++fBitSplits;
    return splitAt(meeting, A, B, len1, len2);
}

// As the search splits: the forward pass at the end of its snake, which
// the part before ends without; the backward pass at the start of its
// snake, which the part after starts without.
TDiff::TSplit TDiff::splitAt(const TSparseSplit::TMeeting &meeting, const int32_t *A, const int32_t *B, int len1,
                             int len2)
{
    if (meeting.forward) {
        int xs = meeting.x;
        int ys = meeting.y;
        while (xs > 0 && ys > 0 && A[xs - 1] == B[ys - 1]) {
            --xs;
            --ys;
        }
        return TSplit{TSplit::Met, xs, ys, meeting.x, meeting.y, meeting.costBefore, meeting.costAfter};
    }
    int xe = meeting.x;
    int ye = meeting.y;
    while (xe < len1 && ye < len2 && A[xe] == B[ye]) {
        ++xe;
        ++ye;
    }
    return TSplit{TSplit::Met, meeting.x, meeting.y, xe, ye, meeting.costBefore, meeting.costAfter};
}

template <typename T>
bool TDiff::prepareBound()
{
    const T *s1 = seq1<T>() + fBoundBase;
    const T *s2 = seq2<T>() + fBoundBase;
    const bool prepared = fBound.Prepare(s1, fStrippedLen1, s2, fStrippedLen2, [this] {
        yield();
        return !stopped();
    });
    return prepared && !stopped();
}

template TDiff::TSplit TDiff::chooseSplit<int32_t>(int, int, int, int, int);
template TDiff::TSplit TDiff::chooseSplit<char16_t>(int, int, int, int, int);
