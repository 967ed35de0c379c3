#pragma once
// Text edits on a line list by position, and the undo step that records one.
//
// Every change a user makes in a pane is one edit: replace the text between
// two positions with other text (either may be empty). Line breaks inside
// the text are "\n"; a tab in it stays a tab (the pane turns the tabs of
// typed and pasted text into spaces first, see NormalizeText).

#include "text/Lines.h"

#include <QString>
#include <QUndoCommand>
#include <optional>
#include <compare>
#include <functional>

struct TTextPos
{
    int line = 0;
    int col = 0;
    auto operator<=>(const TTextPos &) const = default;
};

// Positions count columns as the pane shows them: a tab takes the list's
// TabSize columns (one with a tab size of 0).

// The text between two positions (from <= to), lines joined by "\n", as
// shown (tabs as spaces).
QString TextBetween(const TLines &lines, TTextPos from, TTextPos to);
// The same with the lines' own tabs (see TLines::TabbedText); a tab that a
// position cuts gives the spaces on its side.
QString TabbedBetween(const TLines &lines, TTextPos from, TTextPos to);
// Replaces the text between two positions (from <= to) by text in one
// change of the list; returns the position just after the new text. A
// failure leaves the lines as they were. The tabs of the lines around stay
// tabs, except one that a position cuts, which becomes its spaces; a tab in
// text is a tab too.
TTextPos SpliceText(TLines &lines, TTextPos from, TTextPos to, const QString &text);
// The columns [first, end) that a tab of line's own text takes where col
// is one of them; nullopt where col shows no tab. The caret steps over a
// tab as over one character, so that keys and clicks leave tabs tabs.
struct TTabSpan
{
    int first = 0;
    int end = 0;
};
std::optional<TTabSpan> TabSpanAt(const TLines &lines, int line, int col);
// col, or the nearer end of the tab it falls inside.
int TabBoundary(const TLines &lines, int line, int col);
// The position reached by writing text at pos, each tab taking tabWidth columns.
TTextPos EndOf(TTextPos pos, const QString &text, int tabWidth = 1);
// Letters, digits and the underscore make words (word selection, word
// moves, whole-word search).
inline bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// CR LF, CR and LF become "\n"; tabs become tabSize spaces (a tab size of
// 0 keeps them tabs).
QString NormalizeText(QString text, int tabSize);

// Sets the infos (marks included) of a run of rows, and the count of
// empty lines hidden after the last row when one is given; undone, puts
// back what they were.
class TRowsCommand : public QUndoCommand
{
public:
    TRowsCommand(TLines &lines, int first, std::vector<TRowInfo> after,
                 std::optional<THiddenRun> hiddenAtEnd = std::nullopt);
    void redo() override;
    void undo() override;

private:
    TLines &fLines;
    int fFirst;
    std::vector<TRowInfo> fBefore;
    std::vector<TRowInfo> fAfter;
    THiddenRun fHiddenBefore;
    std::optional<THiddenRun> fHiddenAfter;
};

// Removes count filler rows from first on (of a list beside the pane's
// own, whose rows stand opposite it); undone, puts them back.
class TFillersCommand : public QUndoCommand
{
public:
    TFillersCommand(TLines &lines, int first, int count);
    void redo() override;
    void undo() override;

private:
    TLines &fLines;
    int fFirst;
    std::vector<TRowInfo> fInfos;
};

// The rows a pass laid out on the two lists, against the rows they held
// before it. The texts are the same either way; the older steps of a pane's
// history were made on the rows before, so an undo that reaches this step
// puts those back on both lists (the rows stand opposite each other) and
// the redo puts the pass's rows back. It is pushed once the pass has laid
// out its rows: its first redo does nothing. Passes in a row, with no edit
// between them, are one step (it keeps the rows before the first). apply
// runs the change and shows the status the lists then stand for.
class TRelayCommand : public QUndoCommand
{
public:
    using TApply = std::function<void(const std::function<void()> &change, const QString &status)>;

    TRelayCommand(TLines &left, TLines &right, TLines::TState leftBefore, TLines::TState rightBefore,
                  QString statusBefore, QString statusAfter, TApply apply);
    void redo() override;
    void undo() override;
    static constexpr int kId = 2;
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand *other) override;
    // Rows the step keeps of the rows not shown (both lists), for a
    // pane to bound the memory its history takes.
    size_t RowsHeld() const;

private:
    void swap(const QString &status);

    TLines *fLists[2];
    TLines::TState fOther[2];  // the rows the lists do not hold now
    QString fStatusBefore;
    QString fStatusAfter;
    TApply fApply;
    bool fFirstRedo = true;  // pushed with the pass's rows in place already
};

// One undoable edit: the text between two positions replaced by other
// text (SpliceText). The caret positions before and after are restored
// with it, through the pane's callback.
class TEditCommand : public QUndoCommand
{
public:
    struct TCaret
    {
        TTextPos caret;
        TTextPos anchor;
    };
    using TApply = std::function<void(const std::function<void()> &change, const TCaret &caretAfter)>;

    // kind: typing (merges with the typing before it), or any other edit.
    enum class TKind { Typing, Other };

    TEditCommand(TLines &lines, TTextPos from, TTextPos to, const QString &text, TKind kind,
                 const TCaret &before, TApply apply);

    void redo() override;
    void undo() override;
    int id() const override { return fKind == TKind::Typing ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    TLines &fLines;
    std::vector<TRowInfo> fRowsBefore;  // of the rows the edit covers: an undo puts them back
    TTextPos fFrom;
    TTextPos fTo;
    QString fRemoved;  // with its tabs, a tab cut at either end as its spaces
    // The whole first and last covered lines, kept only where the edit cut
    // a tab there: an undo puts the tab back. (Keeping every covered line
    // would copy a long line on every step.)
    std::optional<QString> fFirstLine;
    std::optional<QString> fLastLine;
    QString fInserted;
    TTextPos fInsertedEnd;  // where fInserted ends, kept as typing runs grow
    TKind fKind;
    TCaret fBefore;
    TApply fApply;
};
