#pragma once
// The split point of one sub-problem that the engine's diagonal search
// would find, computed from the sub-problem's matching pairs instead: in
// O((n + m + r + f) log r) for r pairs of equal elements and f pairs of
// longest-chain elements that follow each other, where the search takes
// about D * D steps for a script of D edits. Worth it when the script is
// long and the elements mostly distinct (blocks moved about).
//
// It holds for a sub-problem as the engine hands them to the search: one
// whose first elements differ and whose last elements differ, so that
// neither pass starts on a snake.
//
// Why the two agree. Let E be the sub-problem's fewest edits and Df the
// edits of the search's forward pass when the passes meet: (E + 1) / 2
// when E is odd (the forward pass meets), E / 2 when even (the backward
// pass meets, having spent as many). The passes meet on diagonal k exactly
// when some point of k lies on a shortest path with Df edits before it,
// and each pass looks at its diagonals from the highest down, so the
// meeting is on the highest such diagonal. There the forward pass stands
// on the last such point of the diagonal, the backward pass on the first.
//
// The points of shortest paths are found from the longest chains of
// matching pairs: between two pairs that follow each other on such a
// chain (the second has rank one more and lies after the first in both
// sequences), every point of the box they span lies on a shortest path,
// with t matches before it for the first pair's rank t, and so with
// x + y - 2t edits. Of each box only the anti-diagonal x + y = Df + 2t
// matters.

#include <cstdint>
#include <functional>
#include <vector>

class TSparseSplit
{
public:
    // Called every few ten thousand steps of work; returning false abandons it.
    using TContinue = std::function<bool()>;

    // The meeting, as a point (x, y) of the grid: x elements of the first
    // sequence and y of the second lie before it.
    struct TMeeting
    {
        int x = 0;
        int y = 0;
        bool forward = false;  // the forward pass met (the fewest edits are odd)
        int costBefore = 0;    // the edits before and after the point
        int costAfter = 0;
    };

    // Looks at a[0..n1) and b[0..n2), both not empty. False when the pairs
    // of equal elements, or the following chain pairs looked at, number
    // more than `budget` (at most INT32_MAX - 2, so that the pairs on
    // chains with the grid's start and end are counted in 32 bits), when
    // the two share no value, or when `keepGoing` said stop. Keeps its
    // scratch memory from call to call.
    bool Find(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget, const TContinue &keepGoing,
              TMeeting &meeting);
    // Frees the scratch memory.
    void Clear();

private:
    // Counts steps of work and asks the continuation every so many.
    class TTicker
    {
    public:
        explicit TTicker(const TContinue &keepGoing) : fKeepGoing(keepGoing) {}
        bool operator()(int64_t steps = 1);

    private:
        const TContinue &fKeepGoing;
        int64_t fSinceAsked = 0;
    };

    static bool sizeInSteps(std::vector<int32_t> &v, size_t n, int32_t value, TTicker &tick);
    bool collectPairs(const int32_t *a, int n1, const int32_t *b, int n2, int64_t budget, TTicker &tick);
    bool rankPairs(TTicker &tick);
    bool findMeeting(int n1, int n2, int64_t budget, TTicker &tick, TMeeting &meeting);
    bool chainsByRank(int n1, int n2, int32_t longest, TTicker &tick);

    // fHead[h]: the first position in b of a value of hash h, -1 when none;
    // fNext[j]: the next position after j of a value of b[j]'s hash.
    std::vector<int32_t> fHead;
    std::vector<int32_t> fNext;
    // The pairs (i, j) with a[i] == b[j], by increasing i, then increasing
    // j: those of a[i] are fJ[fPairsFrom[i]] up to fJ[fPairsFrom[i + 1]].
    std::vector<int32_t> fPairsFrom;
    std::vector<int32_t> fJ;
    // Longest chains (both indices rising) ending at and starting from a pair.
    std::vector<int32_t> fEndRank;
    std::vector<int32_t> fStartRank;
    std::vector<int32_t> fTails;
    // The pairs on longest chains by rank: rank t is fChainI/fChainJ from
    // fRankFrom[t] to fRankFrom[t + 1], by increasing i and, for one i,
    // decreasing j. Rank 0 is the grid's start, the last rank its end.
    std::vector<int32_t> fRankFrom;
    std::vector<int32_t> fChainI;
    std::vector<int32_t> fChainJ;
};
