/*
 * Edits a pane's lines while keeping their tabs. Columns count shown width, with each tab as wide
 * as the tab size, and a column may fall inside a tab. A splice that cuts a tab turns its parts
 * into spaces. The undo commands record the removed tabbed text, whole first and last lines whose
 * tab was cut, and the row infos, so undo puts back exactly what was there. TEditCommand also
 * merges runs of typing, TFillersCommand and TRowsCommand save and restore row infos, and
 * TRelayCommand swaps whole saved states of two lists.
 */
#include "panes/PaneEditing.h"

#include "text/Errors.h"

#include <algorithm>
#include <utility>

QString NormalizeText(QString text, int tabSize)
{
    // \r\n is replaced first so that a CRLF break becomes one \n rather than two; any lone \r left
    // after that also becomes \n.
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QChar(u'\r'), QChar(u'\n'));
    }
    return ExpandTabs(text, tabSize);
}

namespace {

int tabWidth(const TLines &lines)
{
    // A tab size below 1 counts as 1, so a tab is never narrower than one column.
    return std::max(lines.TabSize(), 1);
}

int shownWidth(QStringView text, int tab)
{
    // Each tab adds tab - 1 columns to its one unit; e.g. "a\tb" with tab 4 is 3 + 3 = 6.
    return int(text.size() + text.count(u'\t') * (tab - 1));
}

// Where column col falls in a line's text with tabs: the units before it
// and the spaces of a tab it cuts that lie before and after it.
struct TCut
{
    qsizetype at = 0;   // units of the text before the column (a cut tab not counted)
    int before = 0;     // spaces of a cut tab before the column
    int after = 0;      // and after it; the tab itself is unit `at`
};

// e.g. "a\tb", tab 4, col 2: 'a' takes column 0 and the tab takes 1 to 4. At i = 1, 1 + 4 > 2, so
// the result is at 1, before 1, after 3. A column past the end gives the text's length with no
// cut.
TCut cutAt(QStringView tabbed, int col, int tab)
{
    int shown = 0;
    for (qsizetype i = 0; i < tabbed.size(); ++i) {
        const int w = tabbed[i] == u'\t' ? tab : 1;
        if (shown == col)
            return {i, 0, 0};
        if (shown + w > col)
            return {i, col - shown, shown + w - col};
        shown += w;
    }
    return {tabbed.size(), 0, 0};
}

QString headOf(const QString &tabbed, int col, int tab)
{
    const TCut c = cutAt(tabbed, col, tab);
    // e.g. "a\tb", tab 4, col 2 gives "a" and one space.
    return tabbed.left(c.at) + QString(c.before, u' ');
}

QString tailOf(const QString &tabbed, int col, int tab)
{
    const TCut c = cutAt(tabbed, col, tab);
    if (c.after > 0)
        return QString(c.after, u' ') + tabbed.mid(c.at + 1);
    return tabbed.mid(c.at);
}

} // namespace

std::optional<TTabSpan> TabSpanAt(const TLines &lines, int line, int col)
{
    // Nothing is returned outside the line, for a tab size of 1 or less (a tab then cuts no
    // column), or for a line said to hold no tabs.
    if (line < 0 || line >= lines.Count() || col < 0 || col >= lines.Length(line) || lines.TabSize() <= 1
        || !lines.MayHoldTabs(line))
        return std::nullopt;
    const int tab = tabWidth(lines);
    const QString tabbed = lines.TabbedText(line);
    const TCut c = cutAt(tabbed, col, tab);
    if (c.at >= tabbed.size() || tabbed[c.at] != u'\t')
        return std::nullopt;
    // The span runs from the tab's first column for one tab width; e.g. col 2 in "a\tb" with tab 4
    // gives 1 to 5.
    return TTabSpan{col - c.before, col - c.before + tab};
}

int TabBoundary(const TLines &lines, int line, int col)
{
    const std::optional<TTabSpan> span = TabSpanAt(lines, line, col);
    if (!span || span->first == col)
        return col;
    // A column inside a tab moves to the nearer edge, and to the start on a tie; e.g. with span 1
    // to 5, col 3 goes to 1 and col 4 goes to 5.
    return col - span->first <= span->end - col ? span->first : span->end;
}

TTextPos EndOf(TTextPos pos, const QString &text, int tabWidth)
{
    const qsizetype lastBreak = text.lastIndexOf(u'\n');
    // With no break the end stays on pos's line, shifted by the text's width; e.g. "ab\ncd" from
    // (3, 5) ends at (4, 2).
    if (lastBreak < 0)
        return {pos.line, pos.col + shownWidth(text, tabWidth)};
    return {pos.line + int(text.count(u'\n')), shownWidth(QStringView(text).mid(lastBreak + 1), tabWidth)};
}

QString TextBetween(const TLines &lines, TTextPos from, TTextPos to)
{
    if (from.line == to.line)
        return lines.Get(from.line).mid(from.col, to.col - from.col);
    QString out = lines.Get(from.line).mid(from.col);
    for (int i = from.line + 1; i < to.line; ++i) {
        out += u'\n';
        out += lines.Get(i);
    }
    out += u'\n';
    // The last line gives only its part before to.col; the lines between are joined whole.
    out += lines.Get(to.line).left(to.col);
    return out;
}

QString TabbedBetween(const TLines &lines, TTextPos from, TTextPos to)
{
    const int tab = tabWidth(lines);
    if (from.line == to.line) {
        // The part of the line's tail before the end column of the line.
        const QString tail = tailOf(lines.TabbedText(from.line), from.col, tab);
        return headOf(tail, to.col - from.col, tab);
    }
    QString out = tailOf(lines.TabbedText(from.line), from.col, tab);
    for (int i = from.line + 1; i < to.line; ++i) {
        out += u'\n';
        out += lines.TabbedText(i);
    }
    out += u'\n';
    out += headOf(lines.TabbedText(to.line), to.col, tab);
    return out;
}

TTextPos SpliceText(TLines &lines, TTextPos from, TTextPos to, const QString &text)
{
    // An empty insert at a single point changes nothing, and the lines are left untouched.
    if (from == to && text.isEmpty())
        return from;
    const int tab = tabWidth(lines);
    // The tail is read before ReplaceLines changes the lines.
    const QString tail = tailOf(lines.TabbedText(to.line), to.col, tab);
    QList<QStringView> pieces = QStringView(text).split(u'\n');
    const QString firstLine = headOf(lines.TabbedText(from.line), from.col, tab).append(pieces.front());
    // All new lines go in at once: one insert per line would move the
    // lines below once per inserted line.
    QString lastLine;
    // With one piece, head, text and tail form the single line that replaces from.line to to.line;
    // e.g. "X" over columns 2 to 4 of "abcdef" gives "abXef".
    if (pieces.size() == 1) {
        lastLine = firstLine + tail;
        pieces.front() = lastLine;
    } else {
        lastLine = pieces.back().toString().append(tail);
        pieces.front() = firstLine;
        pieces.back() = lastLine;
    }
    // The pieces are views into text, firstLine and lastLine, which must outlive this call. The
    // line count changes by the difference between pieces.size() and the rows replaced.
    lines.ReplaceLines(from.line, to.line - from.line + 1, pieces);
    return EndOf(from, text, tab);
}

// Everything undo needs is read before the edit: the covered rows' infos, the removed text with
// its tabs, and where the inserted text ends.
TEditCommand::TEditCommand(TLines &lines, TTextPos from, TTextPos to, const QString &text, TKind kind,
                           const TCaret &before, TApply apply)
    : fLines(lines), fRowsBefore(lines.RowInfos(from.line, to.line - from.line + 1)), fFrom(from), fTo(to),
      fRemoved(TabbedBetween(lines, from, to)), fInserted(text),
      fInsertedEnd(EndOf(from, text, tabWidth(lines))), fKind(kind), fBefore(before), fApply(std::move(apply))
{
    const int tab = tabWidth(lines);
    const QString first = lines.TabbedText(from.line);
    // A cut tab would come back from undo as spaces, so the whole line is kept and put back after
    // the splice.
    const bool cutAtFrom = cutAt(first, from.col, tab).before > 0;
    if (from.line == to.line) {
        if (cutAtFrom || cutAt(first, to.col, tab).before > 0)
            fFirstLine = first;
        return;
    }
    if (cutAtFrom)
        fFirstLine = first;
    const QString last = lines.TabbedText(to.line);
    if (cutAt(last, to.col, tab).before > 0)
        fLastLine = last;
}

void TEditCommand::redo()
{
    const TTextPos end = fInsertedEnd;
    fApply(
        [&] {
            SpliceText(fLines, fFrom, fTo, fInserted);
        },
        TCaret{end, end});
}

void TEditCommand::undo()
{
    fApply(
        [&] {
            // This removes the inserted text, which runs from fFrom to fInsertedEnd, and splices
            // the removed tabbed text back in.
            SpliceText(fLines, fFrom, fInsertedEnd, fRemoved);
            if (fFirstLine)
                fLines.ReplaceLines(fFrom.line, 1, {QStringView(*fFirstLine)});
            if (fLastLine)
                fLines.ReplaceLines(fTo.line, 1, {QStringView(*fLastLine)});
            // The rows are back: so is what they stood for (loaded lines,
            // fillers, hidden empty lines, marks).
            fLines.SetRowInfos(fFrom.line, fRowsBefore);
        },
        fBefore);
}

TFillersCommand::TFillersCommand(TLines &lines, int first, int count)
    : fLines(lines), fFirst(first), fInfos(lines.RowInfos(first, count))
{
}

void TFillersCommand::redo()
{
    // Redo deletes the filler rows. Undo inserts as many empty lines and then puts back their
    // saved infos.
    fLines.DeleteRange(fFirst, int(fInfos.size()));
}

void TFillersCommand::undo()
{
    const QList<QStringView> empty(qsizetype(fInfos.size()), QStringView());
    fLines.InsertLines(fFirst, empty);
    fLines.SetRowInfos(fFirst, fInfos);
}

// Only as many rows as after holds are saved. The hidden run at the end is always saved, so undo
// can restore it.
TRowsCommand::TRowsCommand(TLines &lines, int first, std::vector<TRowInfo> after,
                           std::optional<THiddenRun> hiddenAtEnd)
    : fLines(lines), fFirst(first), fBefore(lines.RowInfos(first, int(after.size()))), fAfter(std::move(after)),
      fHiddenBefore(lines.HiddenAtEndRun()), fHiddenAfter(hiddenAtEnd)
{
}

void TRowsCommand::redo()
{
    fLines.SetRowInfos(fFirst, fAfter);
    // With no hidden run given, redo leaves the end's hidden run as it is.
    if (fHiddenAfter)
        fLines.SetHiddenAtEnd(*fHiddenAfter);
}

void TRowsCommand::undo()
{
    fLines.SetRowInfos(fFirst, fBefore);
    fLines.SetHiddenAtEnd(fHiddenBefore);
}

bool TEditCommand::mergeWith(const QUndoCommand *other)
{
    // Typing goes back in runs, not character by character: a typed
    // character right after the previous one joins its step.
    const auto *next = static_cast<const TEditCommand *>(other);
    // Only a typing step that removes nothing, starts where this step's text ends, and holds no
    // break is merged; e.g. "ab" ending at column 5 and "c" typed at column 5 become "abc".
    if (next->fKind != TKind::Typing || next->fFrom != next->fTo)
        return false;
    if (next->fFrom != fInsertedEnd || next->fInserted.contains(u'\n'))
        return false;
    fInserted += next->fInserted;
    // The end moves forward, so one undo removes the whole run from fFrom in a single splice.
    fInsertedEnd = next->fInsertedEnd;
    return true;
}

TRelayCommand::TRelayCommand(TLines &left, TLines &right, TLines::TState leftBefore, TLines::TState rightBefore,
                             QString statusBefore, QString statusAfter, TApply apply)
    : fLists{&left, &right}, fOther{std::move(leftBefore), std::move(rightBefore)},
      fStatusBefore(std::move(statusBefore)), fStatusAfter(std::move(statusAfter)), fApply(std::move(apply))
{
    setText(QStringLiteral("Scan Difference"));
}

size_t TRelayCommand::RowsHeld() const
{
    // This counts the rows of the two saved states the step holds, not those of the shown lists.
    return fOther[0].lines->size() + fOther[1].lines->size();
}

void TRelayCommand::swap(const QString &status)
{
    fApply(
        [&] {
            // Both copies first: a failure to make one changes neither list.
            TLines::TState shown[2] = {fLists[0]->SaveState(), fLists[1]->SaveState()};
            for (int i = 0; i < 2; ++i) {
                fLists[i]->RestoreState(std::move(fOther[i]));
                fOther[i] = std::move(shown[i]);
            }
        },
        status);
}

void TRelayCommand::redo()
{
    // QUndoStack::push calls redo once the lists already show the new rows, so the first call only
    // clears the flag; later redos swap.
    if (!std::exchange(fFirstRedo, false))
        swap(fStatusAfter);
}

void TRelayCommand::undo()
{
    swap(fStatusBefore);
}

bool TRelayCommand::mergeWith(const QUndoCommand *other)
{
    // The next pass's rows stand; the rows before this one stay the ones
    // to go back to (those of the next one were this one's own rows).
    const auto *next = static_cast<const TRelayCommand *>(other);
    // Only a pass over the same two lists merges.
    if (next->fLists[0] != fLists[0] || next->fLists[1] != fLists[1])
        return false;
    // The saved states and the status before are kept, so undo goes back past both passes.
    fStatusAfter = next->fStatusAfter;
    return true;
}
