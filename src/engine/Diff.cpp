/*
 * Turns two sequences into a script of compare records, and counts of matches, adds, deletes and
 * modifies. Execute strips the common tail and then the common head. What is left goes either to
 * the closed form or to the recursive diagonal search, whose splits come from chooseSplit. Every
 * emitter writes through LastCompareRec, which carries the last pair of indices reached;
 * emitChange first fills the matches up to its start, so changes must be emitted in increasing
 * left-index order. fRunStart and fUnpaired let a run of adds pair back onto the preceding deletes
 * as modifies.
 */
#include "engine/Diff.h"

#include "base/Error.h"
#include "base/Prefault.h"
#include "engine/DiagonalsAvx2.h"
#include "engine/Tuning.h"
#include "engine/UniqueChain.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

// Any value outside the four kinds gives "?".
const char *ChangeKindName(TChangeKind k)
{
    switch (k) {
    case ckNone: return "ckNone";
    case ckAdd: return "ckAdd";
    case ckDelete: return "ckDelete";
    case ckModify: return "ckModify";
    }
    return "?";
}

namespace {

template <typename T> constexpr bool kIsInt = std::is_same_v<T, int32_t>;

// int1 is zeroed first so the bytes of the union that chr1 does not cover hold zero.
template <typename T> void setValue1(TCompareRec &r, T v)
{
    if constexpr (kIsInt<T>) {
        r.int1 = v;
    } else {
        r.int1 = 0;
        r.chr1 = v;
    }
}

template <typename T> void setValue2(TCompareRec &r, T v)
{
    if constexpr (kIsInt<T>) {
        r.int2 = v;
    } else {
        r.int2 = 0;
        r.chr2 = v;
    }
}

// Clears the executing flag and releases the diagonal buffers on every way
// out of Execute, by return or by exception.
class TExecuteGuard
{
public:
    TExecuteGuard(bool &executing, std::unique_ptr<int32_t[]> &f, std::unique_ptr<int32_t[]> &b,
                  std::vector<uint64_t> &seen, std::vector<int32_t> &counts, TPathBound &bound, TSparseSplit &sparse,
                  TBitSplit &bits, std::unique_ptr<TStepPartner> &partner)
        : fExecuting(executing), fBuf(f), bBuf(b), fSeen(seen), fCounts(counts), fBound(bound), fSparse(sparse),
          fBits(bits), fPartner(partner)
    {
        fExecuting = true;
    }
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    ~TExecuteGuard()
    {
        fPartner.reset();
        fBuf.reset();
        bBuf.reset();
        std::vector<uint64_t>().swap(fSeen);
        std::vector<int32_t>().swap(fCounts);
        fBound.Clear();
        fSparse.Clear();
        fBits.Clear();
        fExecuting = false;
    }

private:
    bool &fExecuting;
    std::unique_ptr<int32_t[]> &fBuf;
    std::unique_ptr<int32_t[]> &bBuf;
    std::vector<uint64_t> &fSeen;
    std::vector<int32_t> &fCounts;
    TPathBound &fBound;
    TSparseSplit &fSparse;
    TBitSplit &fBits;
    std::unique_ptr<TStepPartner> &fPartner;
};

} // namespace

// Only the pointers of the run's element type are set; Clear leaves the other pair null.
template <> const int32_t *TDiff::seq1<int32_t>() const { return Ints1; }
template <> const int32_t *TDiff::seq2<int32_t>() const { return Ints2; }
template <> const char16_t *TDiff::seq1<char16_t>() const { return Chrs1; }
template <> const char16_t *TDiff::seq2<char16_t>() const { return Chrs2; }

// clear() keeps the list's capacity for the next run.
void TDiff::Clear()
{
    fCompareList.clear();
    LastCompareRec = TCompareRec{};
    fDiffStats = TDiffStats{};
    Ints1 = Ints2 = nullptr;
    Chrs1 = Chrs2 = nullptr;
    fRunStart = 0;
    fUnpaired = 0;
}

TCompareRec TDiff::GetCompare(int index) const
{
    if (index < 0 || index >= Count())
        throw EParlune("List index out of bounds (" + std::to_string(index) + ")");
    return fCompareList[size_t(index)];
}

// The core count is read once per process. A failed thread creation sets fNoPartner, so the run
// stops retrying; executeT clears it for each run.
bool TDiff::partner()
{
    static const bool twoCores = std::thread::hardware_concurrency() > 1;
    if (!fPartner && twoCores && !fNoPartner) {
        try {
            fPartner = std::make_unique<TStepPartner>();
        } catch (const std::system_error &) {
            fNoPartner = true;  // no thread to be had: the run goes on with one
        }
    }
    return fPartner != nullptr;
}

// The first call of a run always yields. fLastYield is taken after the callback returns, so the
// interval counts from its end. With a zero interval the comparison is never true, so every call
// yields.
void TDiff::yield()
{
    if (!fYield)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (fYieldedThisRun && now - fLastYield < fYieldInterval)
        return;
    fYield();
    fYieldedThisRun = true;
    fLastYield = std::chrono::steady_clock::now();
}

bool TDiff::Execute(const int32_t *pints1, const int32_t *pints2, int len1, int len2)
{
    return executeT<int32_t>(pints1, pints2, len1, len2);
}

bool TDiff::Execute(const char16_t *pchrs1, const char16_t *pchrs2, int len1, int len2)
{
    return executeT<char16_t>(pchrs1, pchrs2, len1, len2);
}

template <typename T>
bool TDiff::executeT(const T *s1, const T *s2, int len1, int len2)
{
    // A nested call, for example from the yield callback, returns here before any state is
    // touched.
    if (fExecuting)
        return false;
    if (len1 < 0 || len2 < 0)
        throw EParlune("Invalid sequence length (" + std::to_string(len1) + ", " + std::to_string(len2) + ")");
    if (len1 > fOptions.maxLength || len2 > fOptions.maxLength)
        throw EParlune("Sequences too long to compare (" + std::to_string(len1) + " and " + std::to_string(len2)
                       + " elements; at most " + std::to_string(fOptions.maxLength) + ")");

    // The guard comes before anything that can throw, so fExecuting and the buffers are reset on
    // every exit.
    TExecuteGuard guard(fExecuting, fDiagBuffer, bDiagBuffer, fSeen, fValueCount, fBound, fSparse, fBitSplit, fPartner);
    fCancelled = false;
    fVisits = 0;
    fSlack = kFirstSlack;
    fOneThreadSteps = 0;
    fNoPartner = false;
    fYieldedThisRun = false;
    fWrittenSinceCheck = 0;
    fUsedClosedForm = false;
    fSparseSplits = 0;
    fBitSplits = 0;
    Clear();
    // Kept because stripping shrinks len1; the final appendMatchesTo uses it to emit every
    // remaining match, the stripped tail included.
    const int passedLen1 = len1;
    if constexpr (kIsInt<T>) {
        Ints1 = s1;
        Ints2 = s2;
    } else {
        Chrs1 = s1;
        Chrs2 = s2;
    }

    // The tail is stripped before the head, which picks among equal shortest scripts. Example:
    // "ab" against "ab" strips to 0 and 0, so there is no search, and appendMatchesTo(1) writes
    // two matches.
    while (len1 > 0 && len2 > 0 && s1[len1 - 1] == s2[len2 - 1]) {
        --len1;
        --len2;
    }
    if (len1 != 0 || len2 != 0) {
        int offset = 0;
        // The head is common, so both stripped parts start at the same index, offset.
        while (len1 > 0 && len2 > 0 && s1[offset] == s2[offset]) {
            ++offset;
            --len1;
            --len2;
        }
        if (fOptions.keepRecords) {
            // Each record of the stripped part uses at least one of its elements, so len1 + len2
            // bounds those records.
            fCompareList.reserve(size_t(len1) + size_t(len2));
            prefaultRecords();
        }
        // A pair that may take the closed form is searched first on a budget
        // of diagonal visits: a short script is found as fast by the search,
        // and the closed form's tables would cost more than that.
        const bool mayClose = kIsInt<T> && fOptions.closedFormUse != TClosedFormUse::Never && fIdLimit > 0;
        const bool closeFirst = mayClose && fOptions.closedFormUse == TClosedFormUse::Always;
        // Without the closed form the budget is INT64_MAX, so stopped() never trips on it.
        fVisitBudget = mayClose ? EngineTuning::kBudgetPerElement * (int64_t(len1) + len2) + EngineTuning::kBudgetBase : INT64_MAX;
        fMayHandOver = mayClose;
        if (!closeFirst)
            search<T>(offset, len1, len2);
        fMayHandOver = false;
        // A negative budget means the search ran out, so its records are dropped. A cancelled run
        // is excluded so that it ends rather than restarts.
        if (closeFirst || (fVisitBudget < 0 && !fCancelled)) {
            restartScript();
            if constexpr (kIsInt<T>)
                fUsedClosedForm = closedForm(offset, len1, len2);
            // The closed form declined because the pair is not unique-matched, so the search runs
            // again without a budget.
            if (!fUsedClosedForm) {
                fVisitBudget = INT64_MAX;
                search<T>(offset, len1, len2);
            }
        }
    }

    appendMatchesTo<T>(passedLen1 - 1);
    // A cancelled run leaves an empty list, as Execute promises.
    if (fCancelled) {
        Clear();
        return false;
    }
    return true;
}

// Puts in place the pages of the next records to be written, a piece
// ahead of them (see recordWritten): all of them in one call would hold up
// the event loop for a long while on millions of lines.
void TDiff::prefaultRecords()
{
    if (!fOptions.keepRecords)
        return;
    const size_t from = fCompareList.size();
    // Two pieces ahead, capped at capacity. Example: size 100000, capacity 120000 and pieces of
    // 32768 give min(120000, 165536), so 20000 records are prefaulted.
    const size_t to = std::min(fCompareList.capacity(), from + 2 * size_t(kRecordsPerYieldCheck));
    if (to > from)
        PrefaultForWrite(fCompareList.data() + from, (to - from) * sizeof(TCompareRec));
}

// Forgets the records of an abandoned search, keeping the sequences.
void TDiff::restartScript()
{
    // LastCompareRec returns to indices -1, so the next script starts before element 0.
    fCompareList.clear();
    LastCompareRec = TCompareRec{};
    fDiffStats = TDiffStats{};
    fRunStart = 0;
    fUnpaired = 0;
}

// The diagonal search over what is left after stripping the common tail
// and head.
template <typename T>
void TDiff::search(int offset, int len1, int len2)
{
    const int m = std::max(len1, len2);
    // fDiag[k] is entry k + m + 1, so 2m + 3 entries cover diagonals -m-1 to m+1.
    const size_t diagCount = 2 * size_t(m) + 3;
    fDiagBuffer.reset(new int32_t[diagCount]);
    bDiagBuffer.reset(new int32_t[diagCount]);
    if (fOptions.disjointShortcut && m > kDisjointCheckAt)
        prepareSeen<T>(seq1<T>(), seq2<T>(), offset, len1, len2);
    // The bound is prepared at most once per search, over the stripped sequences starting at
    // fBoundBase.
    fBoundTried = false;
    fBoundBase = offset;
    fStrippedLen1 = len1;
    fStrippedLen2 = len2;
    recursiveDiff<T>(offset, offset, len1, len2, kNoBound);
}

// The script of a unique-matched sub-problem from its matched pairs: each
// stretch between two matches is emitted as its deletes, then its adds, as
// the search would emit it. False when the pair is not unique-matched;
// true, with nothing emitted, when cancelled meanwhile.
bool TDiff::closedForm(int offset, int len1, int len2)
{
    std::vector<int32_t> matches1;
    std::vector<int32_t> matches2;
    const bool found = TUniqueChain().Find(Ints1 + offset, len1, Ints2 + offset, len2, fIdLimit, [this] {
        yield();
        return !fCancelled;
    }, matches1, matches2);
    // True so that executeT does not fall back to the search; fCancelled then clears the list.
    if (fCancelled)
        return true;
    if (!found)
        return false;
    // Starting one before offset makes the first gap begin at offset.
    int last1 = offset - 1;
    int last2 = offset - 1;
    // Example: last (4,4), next (7,6). Left 5 and 6 become deletes, then one add goes in at left
    // index 7. The match (7,6) itself is written by the next appendMatchesTo.
    auto emitGap = [&](int next1, int next2) {
        if (next1 - last1 > 1)
            emitChange<int32_t>(last1 + 1, next1 - last1 - 1, ckDelete);
        if (next2 - last2 > 1)
            emitChange<int32_t>(next1, next2 - last2 - 1, ckAdd);
    };
    for (size_t t = 0; t < matches1.size(); ++t) {
        emitGap(offset + matches1[t], offset + matches2[t]);
        last1 = offset + matches1[t];
        last2 = offset + matches2[t];
    }
    // The last gap runs to the end of the stripped part; executeT writes the tail's matches.
    emitGap(offset + len1, offset + len2);
    return true;
}

template <typename T>
void TDiff::prepareSeen(const T *s1, const T *s2, int offset, int len1, int len2)
{
    int64_t low = INT64_MAX;
    int64_t high = INT64_MIN;
    // int64_t bounds hold either element type, and high - low cannot overflow. The mask test is
    // valid because kRecordsPerYieldCheck is a power of two.
    auto scan = [&](const T *s, int len) {
        for (int i = 0; i < len; ++i) {
            low = std::min<int64_t>(low, s[i]);
            high = std::max<int64_t>(high, s[i]);
            if ((i & (kRecordsPerYieldCheck - 1)) == kRecordsPerYieldCheck - 1)
                yield();
        }
    };
    scan(s1 + offset, len1);
    scan(s2 + offset, len2);
    // low > high only when both sides are empty.
    if (low > high || high - low >= EngineTuning::kMaxSeenBits)
        return;  // no bitmap: every sub-problem is searched
    fSeenBase = low;
    // Values 10 to 200 need 190 / 64 + 1 = 3 words.
    fSeen.assign(size_t((high - low) / 64 + 1), 0);
}

template <typename T>
void TDiff::recursiveDiff(int offset1, int offset2, int len1, int len2, int bound)
{
    // This covers both cancellation and a used-up budget.
    yield();
    if (stopped())
        return;
    // In the integer variant an empty pair here raises EParlune.
    if (len1 == 0) {
        if constexpr (kIsInt<T>)
            if (len2 <= 0)
                throw EParlune("oops!");
        emitChange<T>(offset1, len2, ckAdd);
        return;
    }
    if (len2 == 0) {
        emitChange<T>(offset1, len1, ckDelete);
        return;
    }
    // The two elements differ; the delete then the add pair up into one modify.
    if (len1 == 1 && len2 == 1) {
        if constexpr (kIsInt<T>)
            if (seq1<T>()[offset1] == seq2<T>()[offset2])
                throw EParlune("oops!");
        emitChange<T>(offset1, 1, ckDelete);
        emitChange<T>(offset1, 1, ckAdd);
        return;
    }

    // In a Met split, the snake between the two parts is written as matches by the right part's
    // first emitChange, or by executeT's final call. Each part's cost becomes its bound.
    const TSplit s = chooseSplit<T>(offset1, offset2, len1, len2, bound);
    switch (s.kind) {
    case TSplit::Met:
        recursiveDiff<T>(offset1, offset2, s.leftLen1, s.leftLen2, s.leftCost);
        recursiveDiff<T>(offset1 + s.rightFrom1, offset2 + s.rightFrom2, len1 - s.rightFrom1,
                         len2 - s.rightFrom2, s.rightCost);
        return;
    case TSplit::Disjoint:
        // The adds go in at offset1 + len1, after all the deletes.
        emitChange<T>(offset1, len1, ckDelete);
        emitChange<T>(offset1 + len1, len2, ckAdd);
        return;
    case TSplit::Stopped:
    // Nothing is emitted; executeT then drops or redoes the run.
    case TSplit::GaveUp:
        return;
    }
}

template <typename T>
void TDiff::appendMatch()
{
    TCompareRec &last = LastCompareRec;
    last.Kind = ckNone;
    ++last.oldIndex1;
    ++last.oldIndex2;
    setValue1<T>(last, seq1<T>()[last.oldIndex1]);
    setValue2<T>(last, seq2<T>()[last.oldIndex2]);
    if (fOptions.keepRecords)
        fCompareList.push_back(last);
    ++fDiffStats.matches;
    recordWritten();
}

template <typename T>
void TDiff::appendMatchesTo(int index1)
{
    TCompareRec &last = LastCompareRec;
    // Each match is one record when records are kept.
    if (fOptions.keepRecords) {
        while (last.oldIndex1 < index1 && !fCancelled)
            appendMatch<T>();
        return;
    }
    // Nothing is written when only the counts are kept: a run of matches
    // moves the last record in one step, yielding as often as records would.
    while (last.oldIndex1 < index1 && !fCancelled) {
        // The run is capped so that recordWritten reaches the check count exactly. Example: 32000
        // already written and a gap of 5000 give a run of 768. That makes the count 32767, and
        // recordWritten lifts it to 32768 and yields. The next run takes the other 4232.
        const int run = std::min(index1 - last.oldIndex1, kRecordsPerYieldCheck - fWrittenSinceCheck);
        last.Kind = ckNone;
        last.oldIndex1 += run;
        last.oldIndex2 += run;
        setValue1<T>(last, seq1<T>()[last.oldIndex1]);
        setValue2<T>(last, seq2<T>()[last.oldIndex2]);
        fDiffStats.matches += run;
        fWrittenSinceCheck += run - 1;
        recordWritten();
    }
}

template <typename T>
void TDiff::emitChange(int offset1, int count, TChangeKind kind)
{
    TCompareRec &last = LastCompareRec;
    // For adds, offset1 is the left index they come before.
    appendMatchesTo<T>(offset1 - 1);

    // A run of deletes followed by adds (or the reverse) pairs up into
    // modifies, first with first; fRunStart is the first unpaired record.
    const TChangeKind opposite = kind == ckAdd ? ckDelete : ckAdd;
    const bool keep = fOptions.keepRecords;
    for (int i = 0; i < count && !fCancelled; ++i) {
        recordWritten();
        // The element pairs with record fRunStart instead of making a new one, so one delete and
        // one add become one modify. Example: deletes 3 and 4, then adds 7 and 8, make two
        // modifies, with deletes back to 0.
        if (last.Kind == opposite) {
            ++fDiffStats.modifies;
            if (kind == ckAdd) {
                --fDiffStats.deletes;
                ++last.oldIndex2;
            } else {
                --fDiffStats.adds;
                ++last.oldIndex1;
            }
            if (keep) {
                TCompareRec &r = fCompareList[fRunStart];
                r.Kind = ckModify;
                if (kind == ckAdd) {
                    r.oldIndex2 = last.oldIndex2;
                    setValue2<T>(r, seq2<T>()[last.oldIndex2]);
                } else {
                    r.oldIndex1 = last.oldIndex1;
                    setValue1<T>(r, seq1<T>()[last.oldIndex1]);
                }
            }
            // Once the whole run is paired, Kind becomes ckModify, so a further add or delete
            // starts a new run.
            if (--fUnpaired == 0)
                last.Kind = ckModify;
            ++fRunStart;
            continue;
        }
        if (last.Kind != kind) {
            // This is the index the record is about to take. Without keepRecords it is always 0
            // and never read.
            fRunStart = fCompareList.size();
            fUnpaired = 0;
        }
        last.Kind = kind;
        if (kind == ckAdd) {
            setValue1<T>(last, T(0));
            ++last.oldIndex2;
            setValue2<T>(last, seq2<T>()[last.oldIndex2]);
            ++fDiffStats.adds;
        } else {
            setValue2<T>(last, T(0));
            ++last.oldIndex1;
            setValue1<T>(last, seq1<T>()[last.oldIndex1]);
            ++fDiffStats.deletes;
        }
        ++fUnpaired;
        if (keep)
            fCompareList.push_back(last);
    }
}
