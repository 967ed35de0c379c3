#pragma once
// The comparison pass over the two panes' line lists: check that both hold
// text, drop empty lines, give every line an id (equal ids exactly for lines
// equal but for letter case, spaces and tabs), run the engine, and rebuild
// both lists row by row with empty fillers and marks on the right list.
// A rule (SetRule) may make case, blanks or empty lines count.

#include "base/ChangesPrefix.h"
#include "base/Side.h"
#include "compare/CompareRule.h"
#include "engine/Diff.h"
#include "text/Lines.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace CompareOps {

inline const QString kNoTextLoaded = QStringLiteral("No Text Loaded");
inline const QString kNoTextLeft = QStringLiteral("No Text in Left Window");
inline const QString kNoTextRight = QStringLiteral("No Text in Right Editor");
inline const QString kChangesPrefix = QString::fromLatin1(kChangesPrefixBytes);
inline const QString kScanCancelled = QStringLiteral("Scan Cancelled");

// How reports write a row's mark: '!' changed or removed (a breakpoint),
// '+' added (a bookmark), '|' neither.
inline char RowMark(const TLines &lines, int row)
{
    return lines.GetBreakPoint(row) ? '!' : lines.GetBookmark(row) ? '+' : '|';
}
// The same mark for the record the row is laid out from.
inline char RecordMark(TChangeKind kind)
{
    return kind == ckNone ? '|' : kind == ckAdd ? '+' : '!';
}

struct THashLists
{
    std::vector<int32_t> left;
    std::vector<int32_t> right;
};

// Gives every line of both lists its normalised hash (those that have none).
void HashLines(TLines &left, TLines &right);
// One id per line of each list; the two lists share one
// id space, and two lines get the same id exactly when they count as equal.
// Interning ends early, the ids unfinished, once stop turns true.
THashLists BuildHashLists(const TLineSnapshot &left, const TLineSnapshot &right,
                          const std::atomic<bool> *stop = nullptr, const TCompareRule &rule = {});

// The statistics a pass over lists of these lines would end with (changes
// and matches), without the rows: for a caller that wants only the count.
// The lines need not carry their hashes.
TDiffStats CountChanges(std::vector<TLineRec> left, std::vector<TLineRec> right, const TCompareRule &rule = {});

// Deletes every line that is the empty string (a pane keeps its only line).
void RemoveBlankLines(TLines &pane);

class TComparePass
{
public:
    TComparePass(TLines &left, TLines &right) : fLeft(left), fRight(right) {}

    void SetYield(TDiff::TYield yield) { fYield = std::move(yield); }
    // What counts as a difference; without ignoring empty lines, the pass
    // keeps them in the lists and compares them.
    void SetRule(const TCompareRule &rule) { fRule = rule; }
    const TCompareRule &Rule() const { return fRule; }
    // The least time between two yields of the engine (TDiff::SetYieldInterval).
    void SetYieldInterval(std::chrono::nanoseconds interval) { fYieldInterval = interval; }
    // Sees every compare record of the script, in order, during rebuild.
    // Kinds and indices are the engine's for the whole texts; the values
    // are ids, and 0 in the common head and tail, where no id is made.
    void SetRecordSink(std::function<void(const TCompareRec &)> sink) { fSink = std::move(sink); }

    // The whole pass; returns the status text. Engine errors propagate after
    // the blank lines were removed and before the lists are cleared.
    QString Run();
    // Hashing, engine and rebuild; returns "Changes=N" or "Scan Cancelled".
    QString RunComparison();

    // The rows both lists held before the last pass that laid them out
    // anew (left, right), for a step that goes back to them: the texts are
    // the same, so the edits made on those rows can be undone there. Empty
    // when the pass kept none (it did not yield, or ended without rows) or
    // they were taken.
    std::optional<std::pair<TLines::TState, TLines::TState>> TakeRowsBefore();
    // Frees them, on another thread (they may hold hundreds of megabytes).
    void ReleaseRowsBefore();

    // Whether the lists hold the rows they held before the last Run: it
    // changed nothing, or put them back when it was cancelled.
    bool ListsAsBefore() const { return fListsAsBefore; }

    // Stops every run of this pass at its next yield.
    void Cancel();
    bool Running() const { return !fRuns.empty(); }
    const TDiffStats &LastStats() const { return fLastStats; }

    // One run in progress: whether it was cancelled (read by the work on
    // the second thread too), and its engine while the engine runs.
    struct TPassRun
    {
        std::atomic<bool> stop{false};
        TDiff *engine = nullptr;
    };

    // Pane 1 is the left list, 2 the right; other numbers do nothing.
    // Line numbers are 1-based; one beyond Count does nothing.
    void AddBlankLine(int paneNo);
    void SetLineBreakPoint(int paneNo, int lineNo);
    void SetLineBookmark(int paneNo, int lineNo);

private:
    TLines &lines(TSide side) { return side == TSide::Left ? fLeft : fRight; }
    bool seenChanged() const { return fSeen[TSide::Left] != fLeft.Revision() || fSeen[TSide::Right] != fRight.Revision(); }
    // The list a pane number names (1 the left, 2 the right), or none.
    TLines *pane(int paneNo);
    // For a large pass that yields: hashes the lines not hashed yet and
    // saves both lists' states (into before) on other threads while the
    // window runs. False when the pass was cancelled meanwhile; the lists
    // are then as they were.
    bool prepareAside(TPerSide<std::optional<TLines::TState>> &before);

    TLines &fLeft;
    TLines &fRight;
    TDiff::TYield fYield;
    std::chrono::nanoseconds fYieldInterval = std::chrono::milliseconds(10);
    std::function<void(const TCompareRec &)> fSink;
    std::vector<TPassRun *> fRuns;  // runs in progress, innermost last
    TDiffStats fLastStats;
    TCompareRule fRule;
    std::optional<std::pair<TLines::TState, TLines::TState>> fRowsBefore;
    // The lists' revisions after this pass's own last change. Nothing else
    // changes them while it runs (commands wait for it); should anything
    // do so, the pass neither lays out its rows over that change nor puts
    // back the rows from before it. Looked at after every yield.
    TPerSide<uint64_t> fSeen;
    bool fListsAsBefore = true;
    bool fChangedElsewhere = false;
    bool fInRun = false;  // RunComparison runs as a step of Run
    void noteOwnChange();
    bool changedElsewhere();
};

} // namespace CompareOps
