// The pane's editing: edits as undo steps, clipboard, find, the context
// menu and the keyboard.
#include "panes/TextPane.h"
#include "panes/TextPaneParts.h"

#include "platform/Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <memory>

// Returns true only for a writable pane. A refused pane emits EditRefused only when it is not
// flagged read-only, so a read-only pane refuses silently.
bool TTextPane::mayEdit()
{
    if (Writable())
        return true;
    if (!fReadOnly)
        emit EditRefused();
    return false;
}

// Every text change goes through here and is pushed onto the undo stack. QUndoStack::push runs the
// command's redo at once, so the text changes before this returns.
void TTextPane::edit(TTextPos from, TTextPos to, const QString &text, TEditCommand::TKind kind)
{
    if (!mayEdit())
        return;
    // On an empty pane the caret is placed first, which gives the clamps below a line to measure
    // against.
    if (fLines->Count() == 0)
        placeCaret({0, 0}, false);
    // The command is handed apply, which wraps each change it runs and then sets the caret and
    // anchor it passes in, and refreshes the scroll bars, view and memo.
    auto apply = [this](const std::function<void()> &change, const TEditCommand::TCaret &caret) {
        {
            // fOwnEdit reads true only while change runs. The rollback restores its earlier value
            // when the block ends, even if change throws.
            const QScopedValueRollback ownEdit(fOwnEdit, true);
            change();
        }
        // The positions are clamped after the change, since line counts and lengths may have moved
        // under them.
        fAnchor = clamp(caret.anchor);
        fCaret = clamp(caret.caret);
        // A value of -1 drops the column remembered by vertical caret moves.
        fDesiredCol = -1;
        updateScrollBars();
        ensureCaretVisible();
        UpdateMemo();
        emit CaretMoved();
    };
    // The caret and anchor taken here are the ones from before the edit.
    fUndo.push(new TEditCommand(*fLines, clamp(from), clamp(to), text, kind, {fCaret, fAnchor}, apply));
}

void TTextPane::ReplaceText(TTextPos from, TTextPos to, const QString &text)
{
    // Unlike typed or pasted text, replacement text is normalised with a tab size of 0.
    edit(from, to, NormalizeText(text, 0), TEditCommand::TKind::Other);
}

void TTextPane::SetRowEmphasis(TRowEmphasis *source, const QColor &fill, const QColor &rowTint)
{
    fEmphasis = source;
    fEmphasisFill = fill;
    // The text colour is derived from the fill, so paintRow can redraw emphasised characters
    // legibly on it.
    fEmphasisText = ReadableOn(fill);
    fRowTint = rowTint;
    viewport()->update();
}

void TTextPane::AddExtraMenuActions(const QString &group, const QList<QAction *> &actions)
{
    // Each call adds one more group. CreateContextMenu shows every group as its own section after
    // the built-in items, in the order they were added, and does not merge duplicate group names.
    fExtraMenu.append({group, actions});
}

void TTextPane::ClearMarks(int first, int count)
{
    if (!mayEdit())
        return;
    // The after-state is a copy of the rows' current infos with only the marks zeroed.
    std::vector<TRowInfo> after = fLines->RowInfos(first, count);
    for (TRowInfo &info : after)
        info.marks = 0;
    fUndo.push(new TRowsCommand(*fLines, first, std::move(after)));
}

void TTextPane::PushStep(QUndoCommand *command)
{
    // Ownership is taken before the gate, so a refused command is deleted rather than leaked.
    std::unique_ptr<QUndoCommand> owned(command);
    if (!mayEdit())
        return;
    fUndo.push(owned.release());
}

void TTextPane::SetRowInfos(int first, std::vector<TRowInfo> infos, std::optional<THiddenRun> hiddenAtEnd)
{
    if (!mayEdit())
        return;
    fUndo.push(new TRowsCommand(*fLines, first, std::move(infos), hiddenAtEnd));
}

namespace {

bool isRelay(const QUndoCommand *step)
{
    return dynamic_cast<const TRelayCommand *>(step) != nullptr;
}

} // namespace

// Undoes one step, then keeps undoing while the step just undone is a relay step, so a relay step
// is undone together with the step below it. Example: with a stack of edit E then relay R, undoing
// R at index 2 leaves index 1, where R is a relay, so E is undone too and the loop stops at index
// 0.
void TTextPane::Undo()
{
    if (!mayEdit() || !fUndo.canUndo())
        return;
    do
        fUndo.undo();
    while (fUndo.canUndo() && isRelay(fUndo.command(fUndo.index())));
}

// Redo mirrors Undo. After each redo, command(index()) is the step that would be redone next, and
// relay steps there are redone in the same call. Example: with E then R and index 0, redoing E
// reaches index 1, where R is a relay, so R is redone as well.
void TTextPane::Redo()
{
    if (!mayEdit() || !fUndo.canRedo())
        return;
    do
        fUndo.redo();
    while (fUndo.canRedo() && isRelay(fUndo.command(fUndo.index())));
}

// Keeps a relay step only while the relay steps on the stack hold at most kRelayRowsBudget rows. A
// step that follows another relay step is not counted itself. Otherwise the whole history is
// dropped. Example: if the budget were 1000, with 600 rows already held and a new step of 500,
// held reaches 1100 and the stack is cleared.
void TTextPane::RowsRelaid(std::unique_ptr<TRelayCommand> step)
{
    // A pass right after another joins its step, keeping nothing more.
    const bool joins = fUndo.index() > 0 && isRelay(fUndo.command(fUndo.index() - 1));
    size_t held = step && !joins ? step->RowsHeld() : 0;
    // The sum stops early once it is over budget, since the result can no longer change.
    for (int i = 0; i < fUndo.count() && held <= kRelayRowsBudget; ++i)
        if (const auto *relay = dynamic_cast<const TRelayCommand *>(fUndo.command(i)))
            held += relay->RowsHeld();
    // A missing step, or one with no earlier step to undo, also clears the history.
    if (!step || fUndo.index() == 0 || held > kRelayRowsBudget) {
        // This is recorded before the clear, because QUndoStack::clear returns the stack to its
        // clean state.
        fModifiedBeforeUndo = IsModified();
        fUndo.clear();
        reportModified();
        return;
    }
    // The text is what it was: so is whether it is the saved one.
    const bool clean = fUndo.isClean();
    fUndo.push(step.release());
    if (clean)
        fUndo.setClean();
}

// If any relay step is on the stack, the whole history is dropped through RowsRelaid(nullptr).
void TTextPane::OtherTextReplaced()
{
    for (int i = 0; i < fUndo.count(); ++i) {
        if (isRelay(fUndo.command(i))) {
            RowsRelaid(nullptr);
            return;
        }
    }
}

// Edits pushed while a group lives form one macro, undone and redone as a single step. The macro
// ends in the destructor.
TTextPane::TEditGroup::TEditGroup(TTextPane &pane, const QString &name) : fPane(pane)
{
    fPane.fUndo.beginMacro(name);
}

TTextPane::TEditGroup::~TEditGroup()
{
    fPane.fUndo.endMacro();
}

void TTextPane::SetUnmodified()
{
    // The flag is cleared as well as the stack marked clean, so a history cleared earlier no
    // longer counts as modified.
    fModifiedBeforeUndo = false;
    fUndo.setClean();
    reportModified();
}

// ModifiedChanged is emitted only when the state differs from the last one reported.
void TTextPane::reportModified()
{
    const bool modified = IsModified();
    if (modified == fReportedModified)
        return;
    fReportedModified = modified;
    emit ModifiedChanged(modified);
}

void TTextPane::InsertTyped(const QString &text)
{
    const QString normal = NormalizeText(text, TabSize());
    const auto [from, to] = selection();
    // Only a single non-newline character counts as typing. "a" is typing, while "\n", a Tab
    // expanded to several spaces, or "ab" is Other.
    const bool typing = normal.size() == 1 && normal != QStringLiteral("\n");
    edit(from, to, normal, typing ? TEditCommand::TKind::Typing : TEditCommand::TKind::Other);
}

void TTextPane::DeleteSelection()
{
    if (!HasSelection())
        return;
    const auto [from, to] = selection();
    edit(from, to, {}, TEditCommand::TKind::Other);
}

void TTextPane::DeleteLine()
{
    const int n = fLines->Count();
    if (n == 0)
        return;
    const int line = fCaret.line;
    if (line + 1 < n)
        edit({line, 0}, {line + 1, 0}, {}, TEditCommand::TKind::Other);
    else if (line > 0)
        edit({line - 1, fLines->Length(line - 1)}, {line, fLines->Length(line)}, {}, TEditCommand::TKind::Other);
    else
        edit({0, 0}, {0, fLines->Length(0)}, {}, TEditCommand::TKind::Other);
}

// With no selection the clipboard is left as it was.
void TTextPane::Copy() const
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

void TTextPane::Cut()
{
    // The gate is checked before copying, so a refused cut leaves the clipboard unchanged.
    if (!HasSelection() || !mayEdit())
        return;
    Copy();
    DeleteSelection();
}

void TTextPane::Paste()
{
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard does nothing. The edit gate is applied inside edit.
    if (!text.isEmpty())
        edit(selection().first, selection().second, NormalizeText(text, TabSize()), TEditCommand::TKind::Other);
}

bool TTextPane::FindText(const QString &searchStr, const TFindOptions &options, const TSearchYield &yield,
                         bool *stopped)
{
    const auto [from, to] = selection();
    // Searching upward starts at the selection's start and downward at its end, so the match
    // currently selected is not found again.
    TFindMatch m = FindInLines(*fLines, searchStr, options, options.up ? from : to, yield);
    // The wrap search runs only when the first pass finished unstopped, and it restarts from the
    // end of the last line or from the start.
    if (!m.found() && !m.stopped && options.wrap && fLines->Count() > 0) {
        const int last = fLines->Count() - 1;
        m = FindInLines(*fLines, searchStr, options, options.up ? TTextPos{last, fLines->Length(last)} : TTextPos{},
                        yield);
    }
    if (stopped)
        *stopped = m.stopped;
    if (m.stopped)
        return false;
    if (!m.found()) {
        if (fLines->Count() > 0) {  // placing the caret would add a line
            fDesiredCol = -1;
            // On a miss the selection collapses to the edge the search started from.
            placeCaret(options.up ? from : to, false);
        }
        return false;
    }
    // The view is recentred only when the match row is off screen.
    if (m.line < fTop || m.line >= fTop + VisibleLineCount())
        CentreRow(m.line);
    Select({m.line, m.col + m.length}, {m.line, m.col});
    return true;
}

void TTextPane::SetHighlightText(const QString &text)
{
    fHighlight = text;
    viewport()->update();
}

namespace {

// Ctrl+Y and Ctrl+Shift+Z both redo, whatever key scheme the desktop uses.
bool isRedoKey(QKeyEvent *event)
{
    // The keypad modifier is masked, so keypad keys match the same combinations.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return event == QKeySequence::Redo || (event->key() == Qt::Key_Y && mods == Qt::ControlModifier)
        || (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace

QMenu *TTextPane::CreateContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool writable = Writable();
    // The keys are shown in the shortcut column only: the pane's own key
    // handling runs them, so the menu must not take them as shortcuts too.
    auto add = [&](const QString &text, QKeySequence keys, bool enabled, auto slot) {
        // The key text follows a tab character, so QMenu shows it in its shortcut column.
        const QString shown = keys.isEmpty() ? text : text + u'\t' + keys.toString(QKeySequence::NativeText);
        QAction *a = menu->addAction(shown, this, Guarded(slot));
        a->setEnabled(enabled);
    };
    menu->addSection(QStringLiteral("ClipBoard"));
    add(QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), CanUndo(), [this] { Undo(); });
    add(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y), CanRedo(), [this] { Redo(); });
    add(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), writable && HasSelection(), [this] { Cut(); });
    add(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), HasSelection(), [this] { Copy(); });
    add(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), writable, [this] { Paste(); });
    menu->addSection(QStringLiteral("Select"));
    add(QStringLiteral("Select Word"), {}, fLines->Count() > 0, [this] { SelectWord(); });
    add(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), fLines->Count() > 0, [this] { SelectAll(); });
    menu->addSection(QStringLiteral("Delete"));
    add(QStringLiteral("Delete Selection"), QKeySequence(Qt::Key_Delete), writable && HasSelection(),
        [this] { DeleteSelection(); });
    add(QStringLiteral("Delete Line"), {}, writable && fLines->Count() > 0, [this] { DeleteLine(); });
    // The extra actions are added, not owned. The menu's deletion leaves them alive for the next
    // menu.
    for (const auto &[group, actions] : fExtraMenu) {
        menu->addSection(group);
        menu->addActions(actions);
    }
    return menu;
}

void TTextPane::contextMenuEvent(QContextMenuEvent *event)
{
    // Building the menu asks the edit gate; its items are guarded one by one.
    GuardedCall([this, event] {
        // The menu is deleted as soon as exec returns, not left to accumulate under the pane.
        std::unique_ptr<QMenu> menu(CreateContextMenu(this));
        menu->exec(event->globalPos());
    });
}

void TTextPane::moveCaret(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int n = fLines->Count();
    // On an empty pane any movement key just places the caret at the origin.
    if (n == 0) {
        placeCaret({0, 0}, false);
        return;
    }
    TTextPos pos = fCaret;
    const int length = fLines->Length(pos.line);
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Left:
        if (HasSelection() && !shift)
            pos = selection().first;
        else if (ctrl) {
            const QString line = fLines->Get(pos.line);
            int c = pos.col;
            // Ctrl+Left skips non-word characters, then the word before them. Example: in "foo
            // bar" from column 5, the caret goes to 3, then to 0. If nothing moves and a line is
            // above, the caret goes to that line's end.
            while (c > 0 && !IsWordChar(line[c - 1]))
                --c;
            while (c > 0 && IsWordChar(line[c - 1]))
                --c;
            pos = c == pos.col && pos.line > 0 ? TTextPos{pos.line - 1, fLines->Length(pos.line - 1)}
                                               : TTextPos{pos.line, c};
        } else if (pos.col > 0) {
            // A step left that lands inside a tab span jumps to the span's first column, so the
            // caret never stops inside a tab.
            const auto tab = TabSpanAt(*fLines, pos.line, pos.col - 1);
            pos.col = tab ? tab->first : pos.col - 1;
        } else if (pos.line > 0)
            pos = {pos.line - 1, fLines->Length(pos.line - 1)};
        break;
    case Qt::Key_Right:
        if (HasSelection() && !shift)
            pos = selection().second;
        else if (ctrl) {
            const QString line = fLines->Get(pos.line);
            int c = pos.col;
            // Ctrl+Right skips the rest of the word, then the gap after it. When nothing moves,
            // the caret goes to the next line's start.
            while (c < length && IsWordChar(line[c]))
                ++c;
            while (c < length && !IsWordChar(line[c]))
                ++c;
            pos = c == pos.col && pos.line + 1 < n ? TTextPos{pos.line + 1, 0} : TTextPos{pos.line, c};
        } else if (pos.col < length) {
            const auto tab = TabSpanAt(*fLines, pos.line, pos.col);
            pos.col = tab ? tab->end : pos.col + 1;
        } else if (pos.line + 1 < n)
            pos = {pos.line + 1, 0};
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is at least one row, even when nothing is visible.
        const int page = std::max(1, VisibleLineCount());
        const int delta = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1
                        : event->key() == Qt::Key_PageUp ? -page : page;
        // The column is remembered across a run of vertical moves. Example: from column 20, moving
        // onto a 5-character line gives column 5. Moving on to a 30-character line gives 20 again.
        if (fDesiredCol < 0)
            fDesiredCol = pos.col;
        pos = {std::clamp(pos.line + delta, 0, n - 1), fDesiredCol};
        // The column is cut to the line length and snapped to a tab boundary.
        pos.col = TabBoundary(*fLines, pos.line, std::min(pos.col, fLines->Length(pos.line)));
        vertical = true;
        break;
    }
    case Qt::Key_Home:
        pos = ctrl ? TTextPos{0, 0} : TTextPos{pos.line, 0};
        break;
    case Qt::Key_End:
        pos = ctrl ? TTextPos{n - 1, fLines->Length(n - 1)} : TTextPos{pos.line, length};
        break;
    default:
        return;
    }
    if (!vertical)
        fDesiredCol = -1;
    placeCaret(pos, shift);
}

void TTextPane::keyPressEvent(QKeyEvent *event)
{
    // An edit that fails (a limit, memory) ends that key alone.
    GuardedCall([this, event] { handleKey(event); });
}

void TTextPane::handleKey(QKeyEvent *event)
{
    // Standard key sequences are matched before the raw key switch, so platform bindings take
    // precedence.
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::Cut) {
        Cut();
    } else if (event == QKeySequence::Paste) {
        Paste();
    } else if (event == QKeySequence::Undo) {
        Undo();
    } else if (isRedoKey(event)) {
        Redo();
    } else {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            moveCaret(event);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            InsertTyped(QStringLiteral("\n"));
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Ctrl+Tab and Ctrl+Shift+Tab leave the pane; a plain Tab is typed.
            if ((event->modifiers() & Qt::ControlModifier) && fFocusPartner)
                fFocusPartner->setFocus(event->key() == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            else if (event->modifiers() & Qt::ControlModifier)
                QAbstractScrollArea::focusNextPrevChild(event->key() == Qt::Key_Tab
                                                        && !(event->modifiers() & Qt::ShiftModifier));
            else if (event->key() == Qt::Key_Tab)
                InsertTyped(QStringLiteral("\t"));
            break;
        case Qt::Key_F10:
        case Qt::Key_Menu:
            // Shift+F10 and the Menu key open the context menu at the caret.
            if (event->key() == Qt::Key_Menu || (event->modifiers() & Qt::ShiftModifier)) {
                // The menu opens just below the caret's line.
                const QPoint at(int(TextLeft() + fCaret.col * fCharWidth), int((fCaret.line - fTop + 1) * fLineHeight));
                std::unique_ptr<QMenu> menu(CreateContextMenu(this));
                menu->exec(viewport()->mapToGlobal(at));
                break;
            }
            // A plain F10 is ignored and left to the window.
            event->ignore();
            return;
        case Qt::Key_Backspace:
            if (HasSelection())
                DeleteSelection();
            else if (fCaret.col > 0) {
                // Backspace removes a whole tab span at once. At column 0 it joins the line to the
                // one above.
                const auto tab = TabSpanAt(*fLines, fCaret.line, fCaret.col - 1);
                edit({fCaret.line, tab ? tab->first : fCaret.col - 1}, fCaret, {}, TEditCommand::TKind::Other);
            }
            else if (fCaret.line > 0)
                edit({fCaret.line - 1, fLines->Length(fCaret.line - 1)}, fCaret, {}, TEditCommand::TKind::Other);
            break;
        case Qt::Key_Delete:
            if (HasSelection())
                DeleteSelection();
            else if (fLines->Count() && fCaret.col < fLines->Length(fCaret.line)) {
                const auto tab = TabSpanAt(*fLines, fCaret.line, fCaret.col);
                edit(fCaret, {fCaret.line, tab ? tab->end : fCaret.col + 1}, {}, TEditCommand::TKind::Other);
            }
            else if (fCaret.line + 1 < fLines->Count())
                edit(fCaret, {fCaret.line + 1, 0}, {}, TEditCommand::TKind::Other);
            break;
        default: {
            const QString text = event->text();
            // Text counts as printable only without Ctrl or Alt. A read-only pane ignores it, so
            // the window receives the key.
            const bool printable = !text.isEmpty() && text.at(0).isPrint()
                                && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (!printable || fReadOnly) {
                event->ignore();  // left to the window: shortcuts and its own keys
                return;
            }
            InsertTyped(text);
        }
        }
    }
    event->accept();
}

