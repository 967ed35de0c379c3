/*
 * Shows two folders compared as one tree. The window owns the model, the filter that the tree view
 * shows, and the run that walks both roots and feeds the model. Rescan checks the roots, builds
 * the options from the ignore line and the rule, and starts the run; the run's Progress and
 * Finished signals then update the progress bar and the counts. OpenRow maps a view row to the
 * model's entry, hands a pair of files to the opener, and rechecks that entry whenever the opened
 * window's title changes or it is destroyed. fGeneration, raised by each Rescan, and a ticket per
 * entry drop rechecks that arrive too late.
 */
#include "folderview/FolderWindow.h"

#include "folderview/DifferencesFilter.h"
#include "folderview/FolderModel.h"
#include "folderview/FolderRun.h"
#include "folderview/IgnorePatterns.h"
#include "folderview/RunTiming.h"
#include "platform/Guarded.h"
#include "platform/ShellOpener.h"
#include "text/FileSource.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace FolderView {

using Folders::TKind;

namespace {

// Joins the nonzero counts in status order, each as the status's words and then its count; e.g.
// counts of 3, 0 and 5 give two parts joined by " · ". When every count is zero, as at the start
// of a walk, the text is "no entries".
QString countsText(const TStatusCounts &counts)
{
    QStringList parts;
    for (int s = 0; s < kRowStatusCount; ++s)
        if (counts[size_t(s)] > 0)
            parts << QStringLiteral("%1 %2").arg(StatusWords(TRowStatus(s))).arg(counts[size_t(s)]);
    return parts.isEmpty() ? QStringLiteral("no entries") : parts.join(QStringLiteral(" · "));
}

} // namespace

// fRun takes a reference to *fModel, so fModel must be made first; the header declares fModel
// before fRun, which keeps that order.
TFolderWindow::TFolderWindow(const QByteArray &left, const QByteArray &right, const TCompareRule &rule,
                             QWidget *parent)
    : QMainWindow(parent), fRoots{{left, right}}, fRule(rule), fModel(new TFolderModel(this)), fFilter(new TDifferencesFilter(this)),
      fRun(new TFolderRun(*fModel, this))
{
    // The filter needs its source before buildLayout hands the filter to the tree view.
    fFilter->setSourceModel(fModel);
    buildLayout();
    setWindowTitle(QStringLiteral("%1 ↔ %2 — Parlune").arg(ShownPath(left), ShownPath(right)));
    // This is null unless the timing variable is set, so every use checks it.
    fTiming = TRunTiming::FromEnvironment(this);
    if (fTiming)
        fTiming->Watch(fModel, fFilter);
    // Every handler of the window shows its own errors (see Guarded.h).
    connect(fRun, &TFolderRun::Progress, this, Guarded([this] { showProgress(); }));
    // Finished comes once per run: after the last slice, or at once when feeding the model failed.
    connect(fRun, &TFolderRun::Finished, this, Guarded([this](bool stopped) { finished(stopped); }));
    connect(fRun, &TFolderRun::Failed, this, Guarded([this](const QString &message) {
        statusBar()->showMessage(QStringLiteral("The comparison ended early: %1").arg(message));
    }));
    // The first walk starts only after the layout exists, because Rescan reads the ignore line and
    // uses the progress bar and the Stop action that buildLayout makes.
    Rescan();
}

TFolderWindow::~TFolderWindow() = default;

void TFolderWindow::buildLayout()
{
    resize(1100, 700);
    auto *bar = addToolBar(QStringLiteral("Folders"));
    bar->setMovable(false);
    fStop = bar->addAction(QStringLiteral("Stop"));
    fStop->setShortcut(QKeySequence(Qt::Key_Escape));
    fStop->setToolTip(QStringLiteral("Stop the comparison (Esc)"));
    // Stop only sets the current walk's flag; the run later reports Finished with stopped true.
    // The connection is tied to fRun, so it ends when the run does.
    connect(fStop, &QAction::triggered, fRun, Guarded([this] { fRun->Stop(); }));
    fRescan = bar->addAction(QStringLiteral("Compare Again"));
    fRescan->setShortcut(QKeySequence(Qt::Key_F5));
    fRescan->setToolTip(QStringLiteral("Walk both folders anew (F5)"));
    connect(fRescan, &QAction::triggered, this, Guarded([this] { Rescan(); }));
    fShowAll = bar->addAction(QStringLiteral("Show All"));
    fShowAll->setCheckable(true);
    fShowAll->setToolTip(QStringLiteral("Show the rows that are the same on both sides too"));
    // Toggling only changes what the filter lets through; the model and the walk are untouched.
    connect(fShowAll, &QAction::toggled, fFilter, Guarded([this](bool on) { fFilter->SetShowAll(on); }));
    auto *comparison = new QToolButton(bar);
    comparison->setText(QStringLiteral("Comparison"));
    comparison->setToolTip(QStringLiteral("What the comparison of two text files ignores"));
    comparison->setPopupMode(QToolButton::InstantPopup);
    fComparisonMenu = new QMenu(comparison);
    comparison->setMenu(fComparisonMenu);
    bar->addWidget(comparison);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Ignore: "), bar));
    // The line starts from the saved patterns; ignoreEdited compares against them, so an edit that
    // changes nothing does not walk again.
    fIgnore = new QLineEdit(IgnorePatterns::Line(IgnorePatterns::Load()), bar);
    fIgnore->setToolTip(QStringLiteral("Names left out, separated by commas; * and ? match any characters"));
    fIgnore->setMaximumWidth(320);
    bar->addWidget(fIgnore);
    connect(fIgnore, &QLineEdit::editingFinished, this, Guarded([this] { ignoreEdited(); }));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 0);
    auto *roots = new QLabel(QStringLiteral("Left: %1    Right: %2").arg(ShownPath(fRoots[TSide::Left]), ShownPath(fRoots[TSide::Right])), central);
    roots->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(roots);
    fTree = new QTreeView(central);
    fTree->setModel(fFilter);
    fTree->setUniformRowHeights(true);  // rows of one height keep a long tree quick
    fTree->setExpandsOnDoubleClick(false);
    fTree->setAlternatingRowColors(true);
    // The names take what the other columns leave, so the columns fill the
    // window's width at any size.
    fTree->header()->setStretchLastSection(false);
    fTree->header()->setMinimumSectionSize(60);
    fTree->header()->setSectionResizeMode(TFolderModel::Name, QHeaderView::Stretch);
    fTree->header()->resizeSection(TFolderModel::Status, 130);
    for (int c : {TFolderModel::LeftSize, TFolderModel::RightSize})
        fTree->header()->resizeSection(c, 90);
    for (int c : {TFolderModel::LeftTime, TFolderModel::RightTime})
        fTree->header()->resizeSection(c, 150);
    // Enter and a double click: opening a file window reads both files, and
    // an error in that ends the opening alone.
    connect(fTree, &QTreeView::activated, this, Guarded([this](const QModelIndex &index) { OpenRow(index); }));
    fTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // indexAt gives an invalid index below the last row, and then no menu opens. The unique_ptr
    // deletes the menu when exec returns, because RowMenu leaves ownership to the caller.
    connect(fTree, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint &at) {
        const QModelIndex index = fTree->indexAt(at);
        if (!index.isValid())
            return;
        const std::unique_ptr<QMenu> menu(RowMenu(index));
        menu->exec(fTree->viewport()->mapToGlobal(at));
    }));
    column->addWidget(fTree);
    setCentralWidget(central);

    // The counts label takes the status bar's spare width (stretch 1), and the progress bar sits
    // after it.
    fCounts = new QLabel(statusBar());
    statusBar()->addPermanentWidget(fCounts, 1);
    fProgress = new QProgressBar(statusBar());
    fProgress->setMaximumWidth(260);
    // %v and %m are the bar's value and maximum, which showProgress sets to Compared and
    // ToCompare.
    fProgress->setFormat(QStringLiteral("%v of %m files compared"));
    statusBar()->addPermanentWidget(fProgress);
}

void TFolderWindow::Rescan()
{
    // Raising the generation first makes every recheck started earlier drop its result. The
    // tickets are cleared as well, because entry numbers belong to the old model.
    ++fGeneration;
    fRecheckTicket.clear();
    statusBar()->clearMessage();
    // An unusable root is reported, but the walk still starts; each showMessage replaces the
    // previous one, so only the last bad root stays shown.
    for (const QByteArray &root : fRoots.values) {
        const Folders::TEntrySide side = Folders::DescribeSide(root);
        if (side.kind != TKind::Folder || !QDir(QFile::decodeName(root)).isReadable()) {
            // The reason comes from DescribeSide's own error when it has one. Otherwise it is
            // "does not exist" for a missing root, and a generic reason for any other kind or an
            // unreadable folder.
            const QString why = !side.error.isEmpty() ? side.error
                                : side.kind == TKind::None ? QStringLiteral("it does not exist")
                                                           : QStringLiteral("it is no folder that can be read");
            statusBar()->showMessage(QStringLiteral("Cannot compare %1: %2").arg(ShownPath(root), why));
        }
    }
    Folders::TOptions options;
    options.ignore = IgnorePatterns::Parse(fIgnore->text());
    options.rule = fRule;
    // A range of 0 to 0 makes the bar show busy with no value until Progress sets a real maximum.
    fProgress->setRange(0, 0);
    fProgress->show();
    fStop->setEnabled(true);
    if (fTiming)
        fTiming->Started();
    // Start clears the model and tells any walk that is still running to stop.
    fRun->Start(fRoots[TSide::Left], fRoots[TSide::Right], options);
}

// The rows' statuses depend on the rule, so only a changed rule walks again.
void TFolderWindow::SetRule(const TCompareRule &rule)
{
    if (rule == fRule)
        return;
    fRule = rule;
    Rescan();
}

void TFolderWindow::showProgress()
{
    // While no listed file needs comparing, the range stays 0 to 0 and the bar keeps showing busy.
    fProgress->setRange(0, int(fRun->ToCompare()));
    fProgress->setValue(int(fRun->Compared()));
    fCounts->setText(countsText(fModel->Counts()));
}

void TFolderWindow::finished(bool stopped)
{
    // This keeps the counts current even when a feed error ended the run without a last Progress.
    showProgress();
    fProgress->hide();
    fStop->setEnabled(false);
    if (stopped)
        statusBar()->showMessage(QStringLiteral("Stopped: the rows so far are shown, \"comparing…\" ones were not compared"));
    if (fTiming)
        fTiming->Finished(fModel->EntryCount(), fRun->LongestFeed());
    emit RunFinished(stopped);
}

// The parsed lists are compared, so an edit that parses to the saved patterns neither saves nor
// walks again.
void TFolderWindow::ignoreEdited()
{
    const QByteArrayList patterns = IgnorePatterns::Parse(fIgnore->text());
    if (patterns == IgnorePatterns::Load())
        return;
    IgnorePatterns::Save(patterns);
    Rescan();
}

QWidget *TFolderWindow::OpenRow(const QModelIndex &viewIndex)
{
    // The view index may be on any column of the filter, so column 0 is mapped to the model; Entry
    // gives null for a row with no entry.
    const QModelIndex row = fFilter->mapToSource(viewIndex.siblingAtColumn(0));
    const Folders::TEntry *entry = fModel->Entry(row);
    if (!entry)
        return nullptr;
    TPerSide<TKind> kinds;
    for (TSide s : kSides)
        kinds[s] = entry->sides[s].kind;
    // Expanding on double click is off, so this toggle is how Enter or a double click opens and
    // closes a folder pair.
    if (kinds[TSide::Left] == TKind::Folder && kinds[TSide::Right] == TKind::Folder) {
        fTree->setExpanded(viewIndex.siblingAtColumn(0), !fTree->isExpanded(viewIndex.siblingAtColumn(0)));
        return nullptr;
    }
    // Only a file or an absent side passes; any other kind on either side makes the row no pair of
    // files.
    const auto text = [](TKind k) { return k == TKind::File || k == TKind::None; };
    if (!text(kinds[TSide::Left]) || !text(kinds[TSide::Right])) {
        statusBar()->showMessage(QStringLiteral("%1 is no pair of files: only regular files open in a file window")
                                     .arg(ShownPath(entry->path)));
        return nullptr;
    }
    TPerSide<QByteArray> paths;
    for (TSide s : kSides) {
        if (kinds[s] == TKind::None) {
            paths[s] = "/dev/null";  // no lines
            continue;
        }
        // The path is joined in the system's bytes; the entry's path lies below both roots.
        paths[s] = fRoots[s] + '/' + entry->path;
        // Looked at again: what was replaced by a link or a FIFO since the
        // listing is not opened.
        if (Folders::DescribeSide(paths[s]).kind != TKind::File) {
            statusBar()->showMessage(QStringLiteral("%1 is no longer a regular file").arg(ShownPath(paths[s])));
            return nullptr;
        }
    }
    if (!fOpener) {
        statusBar()->showMessage(QStringLiteral("No file window can be opened here"));
        return nullptr;
    }
    QWidget *window = fOpener(paths[TSide::Left], paths[TSide::Right]);
    if (!window)
        return nullptr;
    // The entry's number is kept rather than the model index, because recheck and the model's
    // Replace go by that number.
    const qsizetype number = fModel->EntryNumber(row);
    const int generation = fGeneration;
    // Capturing the generation means a window still open after a Rescan stops rechecking, since
    // its number would name a row of the new walk.
    const auto again = Guarded([this, number, generation] {
        if (generation == fGeneration)
            recheck(number);
    });
    // The file window's title changes when its right text's "*" comes or
    // goes (the first edit after a load or a save, an undo back to the saved
    // text, a save) and when a text is loaded into it: the row is compared
    // again then, and once more when the window closes.
    connect(window, &QWidget::windowTitleChanged, this, again);
    // A file window that closes without a title change still gets one last recheck.
    connect(window, &QObject::destroyed, this, again);
    return window;
}

QMenu *TFolderWindow::RowMenu(const QModelIndex &viewIndex)
{
    // The menu is empty for a row with no entry; the caller deletes it in either case.
    auto *menu = new QMenu(this);
    const Folders::TEntry *entry = fModel->Entry(fFilter->mapToSource(viewIndex.siblingAtColumn(0)));
    if (!entry)
        return menu;
    // A persistent index follows the row if the filter changes while the menu is open. If the row
    // is gone, the index turns invalid and Open Pair does nothing.
    const QPersistentModelIndex row(viewIndex);
    menu->addAction(QStringLiteral("Open Pair"), this, Guarded([this, row] {
        if (row.isValid())
            OpenRow(row);
    }));
    for (TSide side : kSides) {
        // The path is built even for a side that has no file; the action is then disabled below.
        const QByteArray path = fRoots[side] + '/' + entry->path;
        QAction *open = menu->addAction(side == TSide::Left ? QStringLiteral("Open Left File") : QStringLiteral("Open Right File"),
                                        this, Guarded([this, path] {
                                            if (!Shell::ShellOpen(ShownPath(path)))
                                                statusBar()->showMessage(
                                                    QStringLiteral("No program on this desktop opens %1").arg(ShownPath(path)));
                                        }));
        open->setEnabled(entry->sides[side].kind == TKind::File);
    }
    const QString relative = ShownPath(entry->path);
    // This copies the path below both roots, not either full path.
    menu->addAction(QStringLiteral("Copy Path"), this, [relative] { QGuiApplication::clipboard()->setText(relative); });
    return menu;
}

void TFolderWindow::recheck(qsizetype entryNumber)
{
    // IndexOf may find no row for the number, e.g. after a Rescan; then nothing is compared.
    const Folders::TEntry *entry = fModel->Entry(fModel->IndexOf(entryNumber));
    if (!entry)
        return;
    auto *watcher = new QFutureWatcher<Folders::TEntry>(this);
    const int generation = fGeneration;
    // Each request gets a new ticket, which replaces the row's ticket in the hash. If ticket 4 was
    // read before a save and ticket 5 after, only 5 is applied: 4 then finds 5, or finds no ticket
    // (0) once 5 was applied, and is dropped.
    const quint64 ticket = ++fLastTicket;
    fRecheckTicket.insert(entryNumber, ticket);
    connect(watcher, &QFutureWatcher<Folders::TEntry>::finished, this, Guarded([this, watcher, entryNumber, generation, ticket] {
        // The watcher is deleted later whether its result is used or dropped.
        watcher->deleteLater();
        if (generation != fGeneration || fRecheckTicket.value(entryNumber) != ticket)
            return;
        fRecheckTicket.remove(entryNumber);
        fModel->Replace(entryNumber, watcher->result());
        fCounts->setText(countsText(fModel->Counts()));
        emit RowRechecked(entryNumber);
    }));
    // Only the rule is set in these options; the ignore patterns are left unset for one entry.
    Folders::TOptions options;
    options.rule = fRule;
    // QtConcurrent::run copies the roots and entry->path now, so the pool thread never reads the
    // entry, which Replace may change.
    watcher->setFuture(QtConcurrent::run(&Folders::CompareEntry, fRoots[TSide::Left], fRoots[TSide::Right], entry->path, options));
}

} // namespace FolderView
