#pragma once
// The split point of one sub-problem that the engine's diagonal search
// would find, computed from rows of the longest-common-subsequence table
// held as bit vectors (64 columns per machine word) instead: about four
// passes of n1 * n2 / 64 word steps, whatever the script's length and
// however often values repeat. Worth it where the search's D * D steps and
// the matching pairs are both too many: blocks moved about in a text with
// many repeated lines (braces, comment leaders, blank-like lines).
//
// The meeting is the same as TSparseSplit's (see there for why): on the
// highest diagonal that holds a point of a shortest path with Df edits
// before it, the last such point when the forward pass meets, the first
// when the backward pass does. A point (x, y) lies on a shortest path when
// the chain before it and the chain after it add up to the longest one;
// row x of the forward table gives the first, row x of the backward table
// the second, so rows are taken from the bottom up with the forward rows
// made again from checkpoints, a block at a time.
//
// It holds for sub-problems as the engine hands them to the search: first
// elements differ, last elements differ.

#include "engine/SparseSplit.h"

#include <cstdint>
#include <vector>

class TBitSplit
{
public:
    using TContinue = TSparseSplit::TContinue;
    using TMeeting = TSparseSplit::TMeeting;

    // Word steps of a call for n1 rows of n2 columns: the forward pass, its
    // rows made again, the backward pass and the look at each row, each
    // row with a fixed part besides its words.
    static int64_t Cost(int n1, int n2);
    // Bytes of scratch memory a call takes.
    static int64_t Memory(int n1, int n2);

    // Looks at a[0..n1) and b[0..n2), both not empty. False when the two
    // share no value or when `keepGoing` said stop. Keeps its scratch
    // memory from call to call.
    bool Find(const int32_t *a, int n1, const int32_t *b, int n2, const TContinue &keepGoing, TMeeting &meeting);
    void Clear();

private:
    // Counts steps of work and asks the continuation every so many.
    bool tick(int64_t steps);
    bool indexColumns(const int32_t *a, int n1, const int32_t *b, int n2);
    // One row of the table: the columns where a[x] (its positions are
    // fPositions[fRowFrom[x]..fRowTo[x])) matches, set in fMask, advance v.
    // `mirrored` puts column y at bit 64 * fWords - 1 - y, for the backward
    // table: its carries run from the last column towards the first.
    void advance(uint64_t *v, int x, bool mirrored);
    // The smallest column y in [yLo, yHi] of row x that lies on a shortest
    // path with `before` edits before it; -1 when none.
    int lookAtRow(int x, const uint64_t *forwardRow, const uint64_t *backwardRow, int yLo, int yHi);

    const TContinue *fKeepGoing = nullptr;
    int64_t fSinceAsked = 0;
    int fN2 = 0;
    int fWords = 0;        // words per row
    int32_t fLongest = 0;  // the longest common chain
    int64_t fBefore = 0;   // the edits before the meeting
    // b's positions grouped by value, rising within a value; a[x]'s are
    // fPositions[fRowFrom[x]] up to fRowTo[x] (empty when b lacks it).
    std::vector<int32_t> fPositions;
    std::vector<int32_t> fRowFrom;
    std::vector<int32_t> fRowTo;
    // A value of b on many columns has its match columns laid out once, as
    // a row and as a mirrored row (setting and clearing them each time
    // would cost more than the row's step): a[x]'s are at fDenseRow[x] *
    // 2 * fWords in fDense, -1 for the others.
    std::vector<int32_t> fDenseRow;
    std::vector<int32_t> fDenseOf;  // by a value's first position in b
    std::vector<uint64_t> fDense;
    std::vector<uint64_t> fKeys;
    std::vector<uint64_t> fMask;         // the match columns of one row, else zero
    std::vector<uint64_t> fCheckpoints;  // forward rows 0, B, 2B, ...
    std::vector<uint64_t> fBlock;        // forward rows of one block
    std::vector<uint64_t> fBackward;     // the backward row
};
