#pragma once
// The engine's tuning: how much of one way to find a split is spent before
// another is tried, and the limits on their memory. Each figure is a
// trade measured on real and generated texts; changing one changes speed
// and memory, never the script's length.

#include <cstdint>

namespace EngineTuning {

// The search's budget of diagonal visits before a pair that may take the
// closed form is handed to it: a few visits per element, which keeps the
// work wasted on a long script to a few milliseconds.
constexpr int64_t kBudgetPerElement = 4;
constexpr int64_t kBudgetBase = int64_t(1) << 20;
// A sub-problem's split is taken from its matching pairs once a search is
// known or found to take more than this many diagonal visits per element:
// a search of D edits takes about D * D visits of a nanosecond or so, the
// pairs some tens of nanoseconds per element and pair.
constexpr int64_t kSparseVisitsPerElement = 16;
// A pair's work (hashing it in, ranking it twice, placing it by rank) in
// diagonal visits: the pairs may be tried with a budget of the search's
// cost over this.
constexpr int64_t kVisitsPerPair = 32;
// The pairs tried at least, per element: mostly distinct elements (moved
// blocks of text) have about one.
constexpr int64_t kSparsePairsPerElement = 2;
// The pairs tried at most, unless the sub-problem is long enough for more
// at the rate above: 12 bytes each, and 8 more for those on longest chains.
constexpr int64_t kSparseMaxPairs = int64_t(1) << 23;
// Word steps of the bit-vector rows per diagonal visit: a step is an
// addition with carry or two population counts over words that stay in
// cache, and rows of rare values skip most of theirs; a counted step costs
// a third to a half of a visit.
constexpr int64_t kBitWordsPerVisit = 4;
// The rows' scratch memory at most: it grows as the square root of the
// rows times the columns, about 100 MiB at 400,000 elements a side; a
// longer sub-problem keeps to the search and the pairs.
constexpr int64_t kBitSplitMaxBytes = int64_t(128) << 20;
// The widest value range the disjoint test covers with its bitmap (4 MiB).
constexpr int64_t kMaxSeenBits = int64_t(1) << 25;

// A search that runs long turns bounded, with the lower bound on the edits
// plus a slack that grows by kSlackGrowth from the first slack up to
// kLastSlack while the attempts give up; each attempt may take about the
// visits a search within its slack takes, plus kAttemptVisitsBase.
constexpr int kLastSlack = 2048;
constexpr int kSlackGrowth = 4;
constexpr int64_t kAttemptVisitsBase = int64_t(1) << 20;
// A plain search of unknown cost stops to try the pairs at steps that grow
// by this much.
constexpr int64_t kStepGrowth = 4;

} // namespace EngineTuning
