#include "app/DiffCommands.h"

#include "compare/CompareOps.h"
#include "session/Session.h"
#include "platform/Guarded.h"
#include "panes/PaneEditing.h"
#include "panes/TextPane.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <climits>
#include <algorithm>

namespace {

// How long a note ("No further difference") stays in the status bar.
constexpr int kNoteMs = 2500;
// Rows shown above a difference that is brought into view, where it fits.
constexpr int kRowsAbove = 3;

} // namespace

TDiffCommands::TDiffCommands(TSession &session, const TPerSide<TTextPane *> &panes, QWidget *window,
                             QStatusBar *statusBar)
    : QObject(window), fSession(session), fPanes(panes), fStatusBar(statusBar)
{
    auto action = [&](const QString &text, const QList<QKeySequence> &keys, void (TDiffCommands::*slot)()) {
        auto *a = new QAction(text, window);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
        connect(a, &QAction::triggered, this, Guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    fNextAction = action(QStringLiteral("Next Difference"), {QKeySequence(Qt::ALT | Qt::Key_Down), QKeySequence(Qt::Key_F8)},
                         &TDiffCommands::Next);
    fPreviousAction = action(QStringLiteral("Previous Difference"),
                             {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::SHIFT | Qt::Key_F8)},
                             &TDiffCommands::Previous);
    fCopyLeftAction = action(QStringLiteral("Copy Left Text Here"), {QKeySequence(Qt::ALT | Qt::Key_Right)},
                             &TDiffCommands::CopyLeftTextHere);
    fPanes[TSide::Right]->AddExtraMenuActions(QStringLiteral("Difference"), {fNextAction, fPreviousAction, fCopyLeftAction});

    for (TTextPane *pane : fPanes.values)
        connect(pane, &TTextPane::CaretMoved, this, Guarded([this] { caretMoved(); }));
    fPositionLabel = new QLabel;
    fPositionLabel->setContentsMargins(0, 0, 8, 0);
    fStatusBar->addPermanentWidget(fPositionLabel);
    // A new text (a load, a pass rebuilding the panes) ends what the field said.
    connect(&fSession.Lines(TSide::Right), &TLines::Reset, fPositionLabel, &QLabel::clear);
    // Marks change outside a pass only by editing steps and their undo:
    // counted once those have settled.
    connect(&fSession.Lines(TSide::Right), &TLines::MarksChanged, this, [this] {
        if (!fRecountDue) {
            fRecountDue = true;
            QTimer::singleShot(0, this, Guarded([this] {
                fRecountDue = false;
                marksChanged();
            }));
        }
    });
}

void TDiffCommands::PassEnded()
{
    fFromTop = true;
    showPosition();
}

TTextPane *TDiffCommands::from() const
{
    TTextPane *left = fPanes[TSide::Left];
    return left->hasFocus() ? left : fPanes[TSide::Right];
}

int TDiffCommands::startRow(bool forward) const
{
    const TTextPane *pane = from();
    const int caret = pane->CaretPos().line;
    const int top = pane->TopLine();
    if (caret >= top && caret < top + std::max(1, pane->VisibleLineCount()))
        return fFromTop ? -1 : caret;  // right after a pass: from above the first row
    return forward ? top - 1 : top;
}

void TDiffCommands::caretMoved()
{
    if (fMoving)
        return;
    // The user moved: "next" goes from here, and a note of the last move is done.
    fFromTop = false;
    const QString note = fStatusBar->currentMessage();
    if (note == kNoNext || note == kNoPrevious || note == kNotInDifference)
        fStatusBar->clearMessage();
    if (!fPositionLabel->text().isEmpty())
        showPosition();
}

void TDiffCommands::showPosition()
{
    const TLines &right = fSession.Lines(TSide::Right);
    const DiffRuns::TPosition p = DiffRuns::Position(right, fFromTop ? -1 : from()->CaretPos().line);
    const QString index = p.index > 0 ? QString::number(p.index) : QStringLiteral("\u2013");
    fPositionLabel->setText(QStringLiteral("Difference %1 of %2").arg(index).arg(p.total));
}

void TDiffCommands::say(const QString &text)
{
    fStatusBar->showMessage(text, kNoteMs);
}

void TDiffCommands::goTo(const DiffRuns::TRun &run)
{
    TTextPane *right = fPanes[TSide::Right];
    TTextPane *left = fPanes[TSide::Left];
    const int visible = right->VisibleLineCount();
    const int top = std::max(0, run.first - std::clamp(visible - run.count, 0, kRowsAbove));
    // Writing TopLine where every line fits would move the caret to the start.
    if (right->Lines().Count() >= visible) {
        right->SetTopLine(top);
        if (left->Lines().Count() >= visible)
            left->SetTopLine(top);
    }
    {
        const QScopedValueRollback moving(fMoving, true);
        right->SetCaretPos({run.first, 0});
        if (left->Lines().Count() > run.first)
            left->SetCaretPos({run.first, 0});
    }
    fFromTop = false;
    right->UpdateMemo();
    left->UpdateMemo();
    emit Moved();
    showPosition();
}

void TDiffCommands::Next()
{
    const TLines &right = fSession.Lines(TSide::Right);
    if (const auto run = DiffRuns::Next(right, startRow(true)))
        goTo(*run);
    else
        say(kNoNext);
}

void TDiffCommands::Previous()
{
    const TLines &right = fSession.Lines(TSide::Right);
    if (const auto run = DiffRuns::Previous(right, startRow(false)))
        goTo(*run);
    else
        say(kNoPrevious);
}

void TDiffCommands::CopyLeftTextHere()
{
    if (fSession.Refuse())
        return;
    TTextPane *rightPane = fPanes[TSide::Right];
    TLines &right = rightPane->Lines();
    const TLines &left = fPanes[TSide::Left]->Lines();
    const auto run = DiffRuns::At(right, rightPane->CaretPos().line);
    if (!run || !rightPane->Writable()) {
        say(run ? QString() : kNotInDifference);
        return;
    }
    // The left lines the run stands against: the rows the comparison
    // paired with the run's rows, wherever edits since have moved them.
    int low = INT_MAX, high = -1;
    for (int r = run->first; r < run->first + run->count; ++r) {
        const int paired = right.Row(r).passRow;
        if (paired >= 0) {
            low = std::min(low, paired);
            high = std::max(high, paired);
        }
    }
    // The left rows of those pass rows: the left text is never edited, but
    // its fillers opposite runs taken across are gone, so rows are found by
    // their pass row (which rises along the rows).
    const auto leftRowOf = [&left](int passRow) {
        int lo = 0, hi = left.Count();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (left.Row(mid).passRow < passRow)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int leftFirst = high >= 0 ? leftRowOf(low) : 0;
    const int leftEnd = high >= 0 ? leftRowOf(high + 1) : 0;
    // The left lines of the run, and the empty lines hidden between them:
    // the right text then holds there what the left one does, hidden as
    // they are on the left.
    QStringList taken;
    std::vector<uint32_t> hiddenBefore;
    std::vector<int> leftFillers;
    for (int p = leftFirst; p < leftEnd; ++p) {
        const TRowInfo info = left.Row(p);
        if (info.filler()) {
            // A filler that counts hidden lines of the left text stays.
            if (info.hidden == 0)
                leftFillers.push_back(p);
            continue;
        }
        hiddenBefore.push_back(taken.isEmpty() ? 0 : info.hidden);
        taken << left.TabbedText(p);
    }
    const int first = run->first;
    const int last = first + run->count - 1;
    const bool endsText = last + 1 >= right.Count();
    {
        // The text and the marks change as one undo step: undoing it brings
        // back the run and its marks.
        TTextPane::TEditGroup step(*rightPane, fCopyLeftAction->text());
        if (!taken.isEmpty()) {
            // The run's rows take the left lines; the rows around keep
            // what they stand for (the empty lines hidden before them too).
            rightPane->ReplaceText({first, 0}, {last, right.Length(last)}, taken.join(u'\n'));
            // The rows now hold the left text: they are no longer a difference.
            std::vector<TRowInfo> infos = right.RowInfos(first, int(taken.size()));
            for (size_t k = 0; k < infos.size(); ++k) {
                infos[k].marks = 0;
                // A filler that takes an empty line holds it now (the splice
                // of an empty text into an empty row changed no row).
                if (infos[k].filler())
                    infos[k].origin = TRowInfo::kText;
                // The lines taken end with this text's own break.
                infos[k].lineBreak = kTextBreak;
                if (k > 0)
                    infos[k].setHidden({hiddenBefore[k], 0});
            }
            rightPane->SetRowInfos(first, std::move(infos));
        } else if (!endsText) {
            // Only the run's rows go. The splice up to the next row's start
            // leaves that row's text in row `first`: it gets back what it
            // stood for, and the empty lines hidden before the run.
            TRowInfo next = right.Row(last + 1);
            THiddenRun hidden = right.Row(first).hiddenRun();
            hidden.append(next.hiddenRun());
            next.setHidden(hidden);
            rightPane->ReplaceText({first, 0}, {last + 1, 0}, {});
            rightPane->SetRowInfos(first, {next});
        } else if (first > 0) {
            // The run ends the text: the splice from the end of the row
            // before keeps that row's text; it gets back what it stood
            // for, and the empty lines hidden before the run stay, now at
            // the end.
            const TRowInfo before = right.Row(first - 1);
            THiddenRun hiddenAtEnd = right.Row(first).hiddenRun();
            hiddenAtEnd.append(right.HiddenAtEndRun());
            rightPane->ReplaceText({first - 1, right.Length(first - 1)}, {last, right.Length(last)}, {});
            rightPane->SetRowInfos(first - 1, {before}, hiddenAtEnd);
        } else {
            // The run is the whole text: one empty line stays, as a pane
            // keeps one line.
            rightPane->ReplaceText({0, 0}, {last, right.Length(last)}, {});
            rightPane->ClearMarks(0, 1);
        }
        // The run's rows on the right are now the left lines alone: the
        // left fillers opposite it go too, so that the rows below still
        // stand opposite each other. Last to first, so that the rows to
        // remove keep their places; a pane keeps one row.
        if (leftFillers.size() == size_t(left.Count()))
            leftFillers.pop_back();
        for (size_t end = leftFillers.size(); end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && leftFillers[begin - 1] + 1 == leftFillers[begin])
                --begin;
            rightPane->PushStep(
                new TFillersCommand(fPanes[TSide::Left]->Lines(), leftFillers[begin], int(end - begin)));
            end = begin;
        }
    }
    // The caret goes on to the row after the run, where the next step of
    // working through the differences starts.
    if (right.Count() > 0)
        rightPane->SetCaretPos({std::min(first + int(taken.size()), right.Count() - 1), 0});
    marksChanged();
}

void TDiffCommands::marksChanged()
{
    // The count and the field describe the marks of the last pass as they
    // stand now (a run taken across, or that step undone or redone).
    if (!fSession.Status().startsWith(CompareOps::kChangesPrefix))
        return;
    fSession.SetStatus(CompareOps::kChangesPrefix + QString::number(DiffRuns::MarkedRows(fSession.Lines(TSide::Right))));
    emit MarksChanged();
    showPosition();
}
