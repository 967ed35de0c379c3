// The folder window: the tree a walk fills, the sums of its folders, the
// filter, the remembered ignore patterns, and opening a pair of files.
#include "app/FolderStart.h"
#include "app/MainForm.h"
#include "folderview/DifferencesFilter.h"
#include "folderview/FolderModel.h"
#include "folderview/FolderRun.h"
#include "folderview/FolderWindow.h"
#include "folderview/IgnorePatterns.h"
#include "panes/TextPane.h"
#include "text/Lines.h"
#include "FolderFixture.h"
#include "WindowTestUtil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FolderView;

// Tests of the folder window, run against one tree pair under fDir. initTestCase builds that pair
// and one window, and most slots read that window's finished walk. Some slots make their own
// window or model instead, so they don't disturb it.
class TstFolderView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statuses_data();
    void statuses();
    void foldersFirstInFileManagerOrder();
    void countsPerStatus();
    void filterShowsWhatDiffers();
    void openPair_data();
    void openPair();
    void rowComparedAgainAfterTheFileWindow();
    void notAPairIsNotOpened_data();
    void notAPairIsNotOpened();
    void ignorePatternsAreRemembered();
    void stopKeepsWhatWasFound();
    void startAgainWhileRunning();
    void iconsAreMadeOnce();
    void columnsFillTheWidth();
    void rowMenu_data();
    void rowMenu();
    void ruleComesFromTheComparisonMenu_data();
    void ruleComesFromTheComparisonMenu();
    void cleanupTestCase();

private:
    void write(const QString &rel, const QByteArray &bytes);
    std::unique_ptr<TFolderWindow> makeWindow();
    // Static so that it can search any model, not only fWindow's. The default under is the
    // invisible root, so a search starts from the top-level rows.
    static QModelIndex find(const TFolderModel &model, const QByteArray &path, const QModelIndex &under = {});
    QModelIndex shownRow(TFolderWindow &w, const QByteArray &path);
    // QTemporaryDir removes itself and its contents when the test object goes. cleanupTestCase
    // first gives back the permissions and unlinks the names that would stop that removal.
    QTemporaryDir fDir;
    QByteArray fLeft, fRight;
    // Shared by several slots, so a slot that changes its filter puts the filter back before it
    // returns.
    std::unique_ptr<TFolderWindow> fWindow;
};

void TstFolderView::write(const QString &rel, const QByteArray &bytes)
{
    QVERIFY(FolderFixture::Write(fDir, rel, bytes));
}

std::unique_ptr<TFolderWindow> TstFolderView::makeWindow()
{
    // The spy is connected only after construction, so a RunFinished sent from inside the
    // constructor would be missed. Waiting works only because the walk started here ends later,
    // from the event loop.
    auto w = std::make_unique<TFolderWindow>(fLeft, fRight);
    // Set before the walk ends, so that Enter and OpenRow on any row of this window go through
    // FolderStart::OpenPairWindow.
    w->SetPairOpener(&FolderStart::OpenPairWindow);
    QSignalSpy done(w.get(), &TFolderWindow::RunFinished);
    // A walk that has not ended within ten seconds gives nullptr, and each caller turns that into
    // a failed QVERIFY rather than a hang.
    if (!done.wait(10000))
        return nullptr;
    return w;
}

// The model's row whose entry has the path.
QModelIndex TstFolderView::find(const TFolderModel &model, const QByteArray &path, const QModelIndex &under)
{
    // Depth-first, but only down the branch whose path is a prefix. For "deep/deeper/x.txt" it
    // scans the top rows, descends at "deep", then at "deep/deeper", and returns the matching row
    // there.
    for (int r = 0; r < model.rowCount(under); ++r) {
        const QModelIndex row = model.index(r, 0, under);
        const QByteArray here = model.Entry(row)->path;
        if (here == path)
            return row;
        // The appended '/' keeps a search for "sub2/x" from descending into "sub".
        if (path.startsWith(here + '/'))
            return find(model, path, row);
    }
    // An invalid index means no row has the path; tests rely on that to check that an entry was
    // left out.
    return {};
}

QModelIndex TstFolderView::shownRow(TFolderWindow &w, const QByteArray &path)
{
    const QModelIndex source = find(w.Model(), path);
    // A row that the filter hides maps to an invalid index, so isValid on the result tells whether
    // the row is shown.
    return w.Filter().mapFromSource(source);
}

// One tree pair holding each status once, folders whose sums differ, a link
// loop, a FIFO, a name that is not UTF-8 and, when not running as root, a
// file and a folder nobody may read.
void TstFolderView::initTestCase()
{
    // Test mode keeps writable locations away from the user's own configuration. The clear below
    // then starts each run from the default settings, such as the ignore patterns.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    fLeft = QFile::encodeName(fDir.filePath(QStringLiteral("L")));
    fRight = QFile::encodeName(fDir.filePath(QStringLiteral("R")));
    // The fixture's rule-equal file goes into rulesub here rather than sub. That lets rulesub sum
    // to EqualByRule while sub sums to Differs.
    QVERIFY(FolderFixture::MakeTrees(fDir, QStringLiteral("rulesub")));
    // Identical files on both sides. samesub sums to Same, order exercises sorting, and
    // deep/deeper gets a same file beside the differing x.txt.
    for (const QString &side : {QStringLiteral("L/"), QStringLiteral("R/")}) {
        write(side + QStringLiteral("samesub/a.txt"), "a\n");
        write(side + QStringLiteral("order/b10.txt"), "x\n");
        write(side + QStringLiteral("order/b9.txt"), "x\n");
        write(side + QStringLiteral("order/A.txt"), "x\n");
        write(side + QStringLiteral("order/zdir/x"), "x\n");
        write(side + QStringLiteral("order/Cdir/x"), "x\n");
        write(side + QStringLiteral("deep/deeper/same.txt"), "s\n");
    }
    write(QStringLiteral("L/sub/same.txt"), "s\n");
    write(QStringLiteral("R/sub/same.txt"), "s\n");
    write(QStringLiteral("L/deep/deeper/x.txt"), "left\n");
    write(QStringLiteral("R/deep/deeper/x.txt"), "right\n");
    // This exists only on the left. If the default patterns did not leave .git out, it would add a
    // second OnlyLeft to the count that countsPerStatus expects to be 1.
    write(QStringLiteral("L/.git/config"), "ignored\n");
    write(QStringLiteral("L/locked/a.txt"), "a\n");
    write(QStringLiteral("R/locked/a.txt"), "a\n");
    // The right copy of locked is listed but cannot be read, which gives the Unreadable folder
    // row. cleanupTestCase sets 0700 again so the folder can be removed.
    QVERIFY(::chmod((fRight + "/locked").constData(), 0) == 0);
    fWindow = makeWindow();
    QVERIFY(fWindow);
}

void TstFolderView::statuses_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<TRowStatus>("status");
    // The text that the Status column displays for the row.
    QTest::addColumn<QString>("words");
    QTest::newRow("byte-equal") << QByteArray("same.txt") << TRowStatus::Same << "same";
    QTest::newRow("equal by lines") << QByteArray("rulesub/rule.txt") << TRowStatus::EqualByRule << "equal by rule";
    QTest::newRow("differs") << QByteArray("sub/differs.txt") << TRowStatus::Differs << "differs";
    QTest::newRow("binary") << QByteArray("bin.dat") << TRowStatus::DiffersBinary << "differs (binary)";
    QTest::newRow("left only") << QByteArray("left.txt") << TRowStatus::OnlyLeft << "only left";
    QTest::newRow("right only") << QByteArray("right.txt") << TRowStatus::OnlyRight << "only right";
    QTest::newRow("file and folder") << QByteArray("kind") << TRowStatus::KindMismatch << "file / folder";
    // loop is a link on both sides with the same target. It is Same from the targets alone and is
    // never entered.
    QTest::newRow("link loop, same target") << QByteArray("loop") << TRowStatus::Same << "same";
    // FIFOs are never compared, as with diff -r.
    QTest::newRow("FIFO on both sides") << QByteArray("fifo") << TRowStatus::KindMismatch << "fifo / fifo";
    QTest::newRow("not UTF-8") << QByteArray("name\xff.txt") << TRowStatus::Differs << "differs";
    // A folder's status sums its contents. All same gives Same, rule-equal children give
    // EqualByRule, and any differing file below gives Differs, even two levels down as in deep.
    QTest::newRow("folder of same files") << QByteArray("samesub") << TRowStatus::Same << "same";
    QTest::newRow("folder equal by rule") << QByteArray("rulesub") << TRowStatus::EqualByRule << "equal by rule";
    QTest::newRow("folder with a difference") << QByteArray("sub") << TRowStatus::Differs << "differs";
    QTest::newRow("difference two levels down") << QByteArray("deep") << TRowStatus::Differs << "differs";
    // Root reads whatever the mode bits say, so as root these rows would not be unreadable.
    if (::geteuid() != 0) {
        QTest::newRow("unreadable file") << QByteArray("secret.txt") << TRowStatus::Unreadable << "cannot be read";
        QTest::newRow("unreadable folder") << QByteArray("locked") << TRowStatus::Unreadable << "cannot be read";
    }
}

void TstFolderView::statuses()
{
    QFETCH(QByteArray, path);
    QFETCH(TRowStatus, status);
    QFETCH(QString, words);
    const QModelIndex row = find(fWindow->Model(), path);
    QVERIFY2(row.isValid(), path.constData());
    QCOMPARE(fWindow->Model().RowStatus(row), status);
    // The tooltip of the same cell carries the system's reason.
    QCOMPARE(row.siblingAtColumn(TFolderModel::Status).data().toString(), words);
    if (status == TRowStatus::Unreadable)  // the system's reason
        QVERIFY(!row.siblingAtColumn(TFolderModel::Status).data(Qt::ToolTipRole).toString().isEmpty());
}

void TstFolderView::foldersFirstInFileManagerOrder()
{
    const QModelIndex order = find(fWindow->Model(), "order");
    QVERIFY(order.isValid());
    QStringList names;
    for (int r = 0; r < fWindow->Model().rowCount(order); ++r)
        names << fWindow->Model().index(r, 0, order).data().toString();
    // Folders come before files. Names compare without case (Cdir before zdir, A.txt before
    // b9.txt), and runs of digits compare by value, so b9 comes before b10.
    QCOMPARE(names, (QStringList{"Cdir", "zdir", "A.txt", "b9.txt", "b10.txt"}));
    QVERIFY(!find(fWindow->Model(), ".git").isValid());  // left out by default
}

// Each file's status counts once; a folder on both sides counts through its contents.
void TstFolderView::countsPerStatus()
{
    const TStatusCounts &counts = fWindow->Model().Counts();
    // sub/differs.txt, deep/deeper/x.txt, name\xff.txt, and secret.txt when root may read it
    QCOMPARE(counts[size_t(TRowStatus::Differs)], ::geteuid() == 0 ? 4 : 3);
    QCOMPARE(counts[size_t(TRowStatus::OnlyLeft)], 1);
    // Zero Pending rows show that every entry was settled before RunFinished.
    QCOMPARE(counts[size_t(TRowStatus::Pending)], 0);
    // The label pairs each status's words with its count, for example "differs 3" when not running
    // as root.
    QVERIFY(fWindow->CountsLabel()->text().contains(QStringLiteral("differs %1").arg(counts[size_t(TRowStatus::Differs)])));
    QVERIFY(fWindow->CountsLabel()->text().contains(QStringLiteral("only right 1")));
}

void TstFolderView::filterShowsWhatDiffers()
{
    TDifferencesFilter &filter = fWindow->Filter();
    // The window starts by showing only what differs.
    QVERIFY(!fWindow->ShowAllAction()->isChecked());
    // Same files, same folders and a same link are hidden. So is a same file inside a differing
    // folder, while that folder itself stays.
    for (const char *hidden : {"same.txt", "samesub", "loop", "sub/same.txt"})
        QVERIFY2(!shownRow(*fWindow, hidden).isValid(), hidden);
    // Kept: differing folders and files, a folder equal by rule, and entries on one side only.
    for (const char *shown : {"sub", "sub/differs.txt", "deep/deeper/x.txt", "rulesub", "left.txt"})
        QVERIFY2(shownRow(*fWindow, shown).isValid(), shown);
    fWindow->ShowAllAction()->trigger();
    QVERIFY(filter.ShowAll());
    for (const char *all : {"same.txt", "samesub", "loop", "sub/same.txt"})
        QVERIFY2(shownRow(*fWindow, all).isValid(), all);
    // With Show All on, the filter passes every top-level row of the model.
    QCOMPARE(filter.rowCount(), fWindow->Model().rowCount());
    // Triggering again switches Show All off, leaving fWindow filtered for the slots that follow.
    fWindow->ShowAllAction()->trigger();
    QVERIFY(!shownRow(*fWindow, "same.txt").isValid());
}

// Enter on a row opens the pair compared, as `parlune LEFT RIGHT` would: a
// side that is missing stands for no lines, a name that is not UTF-8 is
// read by its bytes.
void TstFolderView::openPair_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("leftFirst");
    QTest::addColumn<QString>("rightFirst");
    QTest::newRow("differing pair") << QByteArray("sub/differs.txt") << "Changes=1" << "one" << "two";
    QTest::newRow("left only, against nothing") << QByteArray("left.txt") << "Changes=2" << "l1" << "";
    QTest::newRow("right only, against nothing") << QByteArray("right.txt") << "Changes=1" << "" << "r1";
    QTest::newRow("name not UTF-8") << QByteArray("name\xff.txt") << "Changes=1" << "left" << "right";
}

void TstFolderView::openPair()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, status);
    QFETCH(QString, leftFirst);
    QFETCH(QString, rightFirst);
    const QModelIndex row = shownRow(*fWindow, path);
    QVERIFY(row.isValid());
    QTreeView *tree = fWindow->Tree();
    tree->setCurrentIndex(row);
    // Taken before the keypress, so the file window that Enter opens can be told apart from forms
    // left by earlier rows.
    const QWidgetList before = QApplication::topLevelWidgets();
    QTest::keyClick(tree, Qt::Key_Return);
    TMainForm *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!before.contains(w))
            form = qobject_cast<TMainForm *>(w) ? qobject_cast<TMainForm *>(w) : form;
    QVERIFY(form);
    // The comparison may finish after the keypress returns, so the label is polled.
    QTRY_COMPARE(form->StatusLabel()->text(), status);
    // A side with no lines reads as the empty string.
    const auto first = [](TTextPane *pane) { return pane->Lines().Count() > 0 ? pane->Lines().Get(0) : QString(); };
    QCOMPARE(first(form->LeftMemo()), leftFirst);
    QCOMPARE(first(form->RightMemo()), rightFirst);
    form->close();  // deletes itself
}

// Once the file window saved, the row is compared again and shows the
// saved file.
void TstFolderView::rowComparedAgainAfterTheFileWindow()
{
    // Left "ab" against right "b" is one change. Typing "a" into the right pane makes it "ab", the
    // same as the left, as the check after Save shows.
    write(QStringLiteral("L/again.txt"), "ab\n");
    write(QStringLiteral("R/again.txt"), "b\n");
    // fWindow walked before again.txt existed, so a new window is needed to list it.
    auto w = makeWindow();
    QVERIFY(w);
    const QModelIndex row = shownRow(*w, "again.txt");
    QVERIFY(row.isValid());
    auto *form = qobject_cast<TMainForm *>(w->OpenRow(row));
    QVERIFY(form);
    QTRY_COMPARE(form->StatusLabel()->text(), QStringLiteral("Changes=1"));
    QTest::keyClicks(form->RightMemo(), QStringLiteral("a"));
    QVERIFY(form->Save());
    QCOMPARE(readAll(fDir.filePath(QStringLiteral("R/again.txt"))), QByteArray("ab\n"));
    // After the save, the folder window compares this one row again. That happens after Save
    // returns, so the status is polled.
    QTRY_COMPARE(w->Model().RowStatus(find(w->Model(), "again.txt")), TRowStatus::Same);
    // Now Same, so the default filter hides the row.
    QVERIFY(!shownRow(*w, "again.txt").isValid());
    form->close();
}

void TstFolderView::notAPairIsNotOpened_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("file and folder") << QByteArray("kind");
    QTest::newRow("FIFO") << QByteArray("fifo");
    QTest::newRow("link") << QByteArray("loop");
}

void TstFolderView::notAPairIsNotOpened()
{
    QFETCH(QByteArray, path);
    // loop is Same and would be hidden. Show All makes every row here reachable and is switched
    // off again for the later slots.
    fWindow->ShowAllAction()->setChecked(true);
    const QModelIndex row = shownRow(*fWindow, path);
    QVERIFY(row.isValid());
    // For a row that is not two files, OpenRow opens nothing and returns null; the status bar says
    // why instead.
    QVERIFY(!fWindow->OpenRow(row));
    QVERIFY(fWindow->statusBar()->currentMessage().contains(QStringLiteral("no pair of files")));
    fWindow->ShowAllAction()->setChecked(false);
}

void TstFolderView::ignorePatternsAreRemembered()
{
    auto w = makeWindow();
    QVERIFY(w);
    // The default patterns, shown joined by a comma and a space.
    QCOMPARE(w->IgnoreEdit()->text(), QStringLiteral(".git, .hg, .svn"));
    // Blanks and commas both separate patterns, and the empty item between two commas is dropped:
    // this is stored as sub, *.dat, .git.
    w->IgnoreEdit()->setText(QStringLiteral("sub *.dat,, .git"));
    QSignalSpy done(w.get(), &TFolderWindow::RunFinished);
    // Finishing the edit starts a new walk with the edited patterns, which the spy waits for.
    emit w->IgnoreEdit()->editingFinished();
    QVERIFY(done.wait(10000));
    QVERIFY(!find(w->Model(), "sub").isValid());
    QVERIFY(!find(w->Model(), "bin.dat").isValid());
    QVERIFY(find(w->Model(), "deep").isValid());
    QCOMPARE(IgnorePatterns::Load(), (QByteArrayList{"sub", "*.dat", ".git"}));
    auto again = makeWindow();
    QVERIFY(again);
    // A new window reads the saved list back and shows it in the same comma-and-space form.
    QCOMPARE(again->IgnoreEdit()->text(), QStringLiteral("sub, *.dat, .git"));
    // Cleared so that the windows made later start from the default patterns again.
    QSettings().clear();
}

void TstFolderView::stopKeepsWhatWasFound()
{
    TFolderModel model;
    TFolderRun run(model);
    QSignalSpy done(&run, &TFolderRun::Finished);
    run.Start(fLeft, fRight, Folders::TOptions{});
    // Stop comes straight after Start, so the walk may have found little or nothing. It must still
    // end with exactly one Finished.
    run.Stop();
    QVERIFY(done.wait(10000));
    // Finished's argument is true for a stopped walk; startAgainWhileRunning sees false for a walk
    // that ran to its end.
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(!run.Running());
}

// Compare Again while a walk runs: the new walk starts without waiting for
// the old one, and nothing the old one still finds reaches the model.
void TstFolderView::startAgainWhileRunning()
{
    // A small pair holding one differing file, quick to walk next to the fixture trees.
    QTemporaryDir other;
    const QByteArray left = QFile::encodeName(other.filePath(QStringLiteral("l")));
    const QByteArray right = QFile::encodeName(other.filePath(QStringLiteral("r")));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(left)) && QDir().mkpath(QString::fromLocal8Bit(right)));
    for (const QByteArray &root : {left, right}) {
        QFile f(QString::fromLocal8Bit(root + "/only-here.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(root == left ? "a\n" : "b\n");
    }
    TFolderModel model;
    TFolderRun run(model);
    QSignalSpy done(&run, &TFolderRun::Finished);
    // Three walks of the fixture trees, each replaced by the next a millisecond after it starts.
    for (int i = 0; i < 3; ++i) {
        run.Start(fLeft, fRight, Folders::TOptions{});
        QTest::qWait(1);
    }
    run.Start(left, right, Folders::TOptions{});
    QVERIFY(done.wait(10000));
    // Only the last walk reports Finished. The replaced walks send nothing, and their rows, such
    // as same.txt, never reach the model.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    QVERIFY(find(model, "only-here.txt").isValid());
    QVERIFY(!find(model, "same.txt").isValid());
    // A single row: only-here.txt from the last pair.
    QCOMPARE(model.rowCount(), 1);
}

void TstFolderView::cleanupTestCase()
{
    fWindow.reset();
    ::chmod((fLeft + "/secret.txt").constData(), 0600);
    ::chmod((fRight + "/locked").constData(), 0700);
    // QDir cannot remove a name that is not UTF-8.
    for (const QByteArray &root : {fLeft, fRight})
        ::unlink((root + "/name\xff.txt").constData());
}

// QTEST_MAIN rather than the GUI-less main, because these tests show windows, send keys and use
// the clipboard.
QTEST_MAIN(TstFolderView)
// The view asks for an icon per row it paints: the model hands out one
// icon per kind, made once, rather than a new one whose images are decoded
// again each time.
// At any width the columns end where the view does: the names take the rest.
void TstFolderView::columnsFillTheWidth()
{
    QHeaderView *header = fWindow->Tree()->header();
    // Shown so that the header has a real viewport width to fill.
    fWindow->show();
    // At both 700 and 1400 pixels the sections must add up to the viewport's width. The first
    // column takes what the others leave and stays at or above the minimum section size.
    for (const int width : {700, 1400}) {
        fWindow->resize(width, 500);
        QTRY_COMPARE(header->length(), header->viewport()->width());
        QVERIFY(header->sectionSize(0) >= header->minimumSectionSize());
    }
}

void TstFolderView::rowMenu_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("enabled");  // of the four items, in order: o on, - off
    // A one-sided row or a file-against-folder row still opens its pair, but the right side is not
    // a file, so Open Right File is off.
    QTest::newRow("a pair of files") << QByteArray("sub/differs.txt") << "oooo";
    QTest::newRow("left only") << QByteArray("left.txt") << "oo-o";
    QTest::newRow("file against folder") << QByteArray("kind") << "oo-o";
}

// A row's menu: open the pair, each side's file where it is one, copy the
// row's path.
void TstFolderView::rowMenu()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, enabled);
    const QModelIndex row = shownRow(*fWindow, path);
    QVERIFY(row.isValid());
    // The caller owns the menu that RowMenu returns, and unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(fWindow->RowMenu(row));
    QStringList texts;
    QString states;
    for (QAction *a : menu->actions()) {
        texts << a->text();
        states += a->isEnabled() ? u'o' : u'-';
    }
    QCOMPARE(texts, (QStringList{"Open Pair", "Open Left File", "Open Right File", "Copy Path"}));
    QCOMPARE(states, enabled);
    // Copy Path is the last item. It puts the row's relative path, as raw UTF-8 bytes, on the
    // clipboard.
    menu->actions().last()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(path));
}

void TstFolderView::iconsAreMadeOnce()
{
    const TFolderModel &model = fWindow->Model();
    const auto icon = [&](const QByteArray &path) {
        return model.data(find(model, path), Qt::DecorationRole).value<QIcon>();
    };
    QVERIFY(!icon("same.txt").isNull());
    // An equal cacheKey means the same icon data: all files share one icon, all folders another,
    // and the two icons differ.
    QCOMPARE(icon("same.txt").cacheKey(), icon("sub/differs.txt").cacheKey());
    QCOMPARE(icon("sub").cacheKey(), icon("samesub").cacheKey());
    QVERIFY(icon("sub").cacheKey() != icon("same.txt").cacheKey());
}

void TstFolderView::ruleComesFromTheComparisonMenu_data()
{
    QTest::addColumn<QString>("item");  // the item turned off
    QTest::newRow("case") << QStringLiteral("Ignore case");
    QTest::newRow("blanks") << QStringLiteral("Ignore spaces and tabs");
    QTest::newRow("empty lines") << QStringLiteral("Ignore empty lines");
}

// rule.txt differs in case, blanks and an empty line: equal by the
// comparison's own rule, different once any of the three counts. The items
// are the file windows' (saved settings), so a new folder window starts
// with them as they were left.
void TstFolderView::ruleComesFromTheComparisonMenu()
{
    QFETCH(QString, item);
    // The switches are saved settings: back to the defaults however this ends.
    const auto defaults = qScopeGuard([] { QSettings().remove(QStringLiteral("Comparison")); });
    const auto status = [](TFolderWindow &w) {
        return w.Model().RowStatus(find(w.Model(), "rulesub/rule.txt"));
    };
    // Unlike makeWindow, MakeFolderWindow takes its rule from the saved Comparison settings.
    std::unique_ptr<TFolderWindow> w(
        FolderStart::MakeFolderWindow(QFile::decodeName(fLeft), QFile::decodeName(fRight)));
    QSignalSpy done(w.get(), &TFolderWindow::RunFinished);
    QVERIFY(done.wait(10000));
    QCOMPARE(status(*w), TRowStatus::EqualByRule);
    QAction *action = nullptr;
    for (QAction *a : w->ComparisonMenu()->actions())
        action = a->text() == item ? a : action;
    // Each of the three ignore items starts checked, because the defaults apply.
    QVERIFY(action && action->isChecked());
    // Turning the item off saves it and starts a new walk, which the same spy waits for. With
    // case, blanks or empty lines now counting, rule.txt differs.
    action->trigger();
    QVERIFY(done.wait(10000));
    QCOMPARE(status(*w), TRowStatus::Differs);

    // Made while the item is still saved as off, so this window starts with that rule rather than
    // the default one.
    std::unique_ptr<TFolderWindow> again(
        FolderStart::MakeFolderWindow(QFile::decodeName(fLeft), QFile::decodeName(fRight)));
    QSignalSpy againDone(again.get(), &TFolderWindow::RunFinished);
    QVERIFY(againDone.wait(10000));
    QCOMPARE(status(*again), TRowStatus::Differs);
    QVERIFY(!again->Rule().IsDefault());
}

#include "tst_folderview.moc"
