/*
 * Qt Test cases that drive a whole TMainForm window the way a user would. For each test function
 * and each data row, init builds a fresh form, shown and exposed, with a TScriptedChooser standing
 * in for file dialogs and an error presenter that collects messages into fErrors; cleanup deletes
 * the form again. Texts go in through the panes' Lines, through LoadFile, or through button clicks
 * whose dialogs take the chooser's scripted answers in order. The comparison pass runs through
 * CompareButtonClick or the Compare button. Checks then read the status label, the right pane's
 * marks, the overview strip and box, scroll positions, saved files and the window menu. Code that
 * must act while a long pass or a modal dialog is running is queued with a zero-delay timer or
 * whenModal, so it runs inside the event loop that the pass or dialog spins.
 */
#include "text/Errors.h"
#include "LinesTestUtil.h"
#include "WindowTestUtil.h"
#include "ModalTestUtil.h"
#include "dialogs/MessageDialog.h"
#include "app/MainForm.h"
#include "app/RuleOptions.h"
#include "session/Session.h"
#include "platform/NamedMutex.h"
#include "app/Panels.h"
#include "app/Overview.h"
#include "app/ParluneApp.h"
#include "platform/ShellOpener.h"
#include "panes/TextPane.h"
#include "platform/UserFiles.h"
#include "app/WindowMenu.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// n numbered lines on the left (each followed by an empty line when asked),
// the same lines in reverse order on the right.
void fillReversed(TLines &l, TLines &r, int n, bool blankLines)
{
    // Both lists are opened for batching before any Add, and each BeginUpdate is matched by an
    // EndUpdate after the loop.
    l.BeginUpdate();
    r.BeginUpdate();
    for (int i = 0; i < n; ++i) {
        l.Add(QStringLiteral("line %1").arg(i));
        if (blankLines)
            l.Add(u"");
        // n - 1 - i walks the same numbers backwards, so i = 0 puts "line n-1" first on the right.
        r.Add(QStringLiteral("line %1").arg(n - 1 - i));
    }
    l.EndUpdate();
    r.EndUpdate();
}

} // namespace

// QtTest runs the private slots in declaration order; a slot ending in _data supplies the rows for
// the slot of the same name, which then runs once per row, each time between init and cleanup.
class TstMainForm : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no test sees another test's window.
    void init();
    // Runs after every test function and data row, also after a failed check.
    void cleanup();
    void layoutAtStart();
    void noteGivesWayToALoad();
    void ctrlTabGoesBetweenThePanes_data();
    void ctrlTabGoesBetweenThePanes();
    void comparisonOptions();
    void resizeRules();
    void headerButtonsStayWhole_data();
    void headerButtonsStayWhole();
    void passThroughTheWindow_data();
    void passThroughTheWindow();
    void secondPassGivesSameResult();
    void cancelDuringLongPass();
    void closeDuringPassClosesAfterIt();
    void loadAndLabel();
    void dropFiles();
    void failedLoadIsShownAndChangesNothing();
    void saveAs();
    void saveFailureKeepsOldFile();
    void saveWritesOnlyWhatIsDue_data();
    void saveWritesOnlyWhatIsDue();
    void loadIntoOnePaneDropsTheAlignment();
    void passKeepsTheViewOnItsLines();
    void historyGoesOnPastALargePass();
    void leftLoadKeepsTheRightView();
    void editsRefusedDuringPass();
    void latin1SaveAsks_data();
    void latin1SaveAsks();
    void overviewNumbers_data();
    void overviewNumbers();
    void overviewImage();
    void overviewIsTheFillsInRowOrder_data();
    void overviewIsTheFillsInRowOrder();
    void boxHeight_data();
    void boxHeight();
    void scrollTracking();
    void panesAndBoxFollowEveryScroll_data();
    void panesAndBoxFollowEveryScroll();
    void panesScrollSidewaysTogether_data();
    void panesScrollSidewaysTogether();
    void openKeyLoadsIntoFocusedPane_data();
    void openKeyLoadsIntoFocusedPane();
    void goToLine_data();
    void goToLine();
    void loadClearsOldResult();
    void emptyPaneStaysEmptyWhenTheOtherScrolls();
    void handlerErrorsStayInHandler();
    void windowMenuRouting();
    void windowMenuReach_data();
    void windowMenuReach();
    void dialogTexts();

private:
    // Owned by the test: made in init, deleted in cleanup.
    TMainForm *fForm = nullptr;
    // Not owned here: the form owns the chooser after SetFileChooser, so this pointer is only
    // valid while fForm lives.
    TScriptedChooser *fChooser = nullptr;
    // Every message the application's error presenter receives; cleared in init so each test
    // counts only its own.
    QStringList fErrors;
    // A single directory for the whole run, because main creates the test object only once; files
    // written by earlier tests stay, so each test writes under its own names.
    QTemporaryDir fDir;
};

void TstMainForm::init()
{
    fErrors.clear();
    // The cast relies on main constructing a TParluneApp. The lambda captures this and is replaced
    // in every init, so errors are never shown in a dialog that would block the run.
    static_cast<TParluneApp *>(qApp)->SetErrorPresenter([this](const QString &m) { fErrors << m; });
    fForm = new TMainForm;
    // The raw pointer is taken before the move, so tests can still script answers after the form
    // owns the chooser.
    auto chooser = std::make_unique<TScriptedChooser>();
    fChooser = chooser.get();
    fForm->SetFileChooser(std::move(chooser));
    fForm->show();
    // Geometry checks such as the ones in layoutAtStart only hold once the window is shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(fForm));
}

void TstMainForm::cleanup()
{
    // Deleting here also runs after a failed check, so no window outlives its test.
    delete fForm;
    fForm = nullptr;
}

// The checks below pin the start-up layout to exact pixels. For example, Layout1's 458 is 480
// minus the 22-pixel status bar, and the panes' 353 is that 458 minus the 105-pixel header.
void TstMainForm::layoutAtStart()
{
    TMainForm &f = *fForm;
    QCOMPARE(f.windowTitle(), QStringLiteral("Parlune"));
    QCOMPARE(f.size(), QSize(640, 480));
    QCOMPARE(f.Layout1()->size(), QSize(640, 458));
    QCOMPARE(f.StatusBar1()->height(), 22);
    QVERIFY(f.StatusBar1()->isSizeGripEnabled());
    QCOMPARE(f.StatusLabel()->text(), QStringLiteral("---"));
    QCOMPARE(f.LeftLayout()->width(), 320);  // half the client width after the first resize
    QCOMPARE(f.Splitter1()->handleWidth(), 12);
    // 640 - 320 - 12 = 308: the right side takes what the left half and the splitter handle leave.
    QCOMPARE(f.RightLayout()->width(), 640 - 320 - 12);
    QCOMPARE(f.LeftTopLayout()->height(), 105);
    QCOMPARE(f.RightTopLayout()->height(), 105);
    QCOMPARE(f.LeftMemo()->size(), QSize(320, 353));
    QCOMPARE(f.OverviewRectangle()->size(), QSize(21, 353));
    QCOMPARE(f.RightMemo()->height(), 353);
    // The strip sits right against the right pane, with no gap between them.
    QCOMPARE(f.OverviewRectangle()->geometry().right() + 1, f.RightMemo()->geometry().left());
    QCOMPARE(f.OverviewBox()->Top(), 32.0f);
    QCOMPARE(f.OverviewBox()->BoxHeight(), 50.0f);
    QCOMPARE(f.Label3()->text(), QStringLiteral("File:"));
    QCOMPARE(f.Label6()->text(), QStringLiteral("File:"));
    QCOMPARE(f.Label3()->geometry(), QRect(10, 65, 320 - 15, 40));
    // Each button with the text and geometry it must have; the geometry is relative to the header
    // that holds the button.
    const struct
    {
        QPushButton *button;
        const char *text;
        QRect geometry;
    } buttons[] = {
        {f.LoadSelectedFileButton(), "Load Selected File", {131, 6, 122, 22}},
        {f.LeftFileButton(), "Load Other File", {31, 37, 110, 22}},
        {f.QuorvelLoadButton(), "Quorvel Editor", {56, 6, 119, 22}},
        {f.CompareButton(), "Scan Difference", {187, 6, 121, 22}},
        {f.RightLoadFileButton(), "Load Other File", {32, 37, 110, 22}},
        {f.SaveAsButton(), "Save As", {168, 37, 80, 22}},
    };
    for (const auto &b : buttons) {
        QCOMPARE(b.button->text(), QString::fromLatin1(b.text));
        QCOMPARE(b.button->geometry(), b.geometry);
    }
    QCOMPARE(f.Label1()->text(), QStringLiteral("Load From File:"));
    QCOMPARE(f.Label1()->pos(), QPoint(6, 4));
    QCOMPARE(f.Label2()->text(), QStringLiteral("Load:"));
    QCOMPARE(f.Label5()->text(), QStringLiteral("or"));
    QCOMPARE(f.Label4()->text(), QStringLiteral("or"));
    QCOMPARE(f.Label1()->font().pixelSize(), 16);
    QVERIFY(f.LeftMemo()->ReadOnly());
    QVERIFY(!f.RightMemo()->ReadOnly());
    QVERIFY(f.RightMemo()->NoVScroll());
    QVERIFY(!f.LeftMemo()->NoVScroll());
    QVERIFY(!f.StyleBook2().isEmpty());
    QCOMPARE(f.styleSheet(), f.StyleBook2());
    // The named object exists while a form is open.
    QVERIFY(NamedMutex::Exists(QStringLiteral("ParluneMutex")));
    // Every window takes the named object; the process holds it once, so
    // opening and closing windows leaves no descriptor behind.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    const qsizetype before = openFiles();
    // Three windows are made and destroyed at once; any descriptor leaked by taking the named
    // object would show in the count.
    for (int i = 0; i < 3; ++i)
        delete new TMainForm;
    QCOMPARE(openFiles(), before);
}

// The window menu's options change what counts, compare again at once, are
// named in the status bar when not the default, and are remembered.
void TstMainForm::comparisonOptions()
{
    const QString left = fDir.filePath(QStringLiteral("options-left.txt"));
    const QString right = fDir.filePath(QStringLiteral("options-right.txt"));
    // With all three options on, "Alpha" matches "alpha", the empty line is skipped, and "beta
    // gamma" matches "betagamma".
    writeAll(left, "Alpha\n\nbeta gamma\n");
    writeAll(right, "alpha\nbetagamma\n");
    fForm->LoadFile(TSide::Left, left);
    fForm->LoadFile(TSide::Right, right);
    fForm->CompareButtonClick();
    TSession &session = fForm->Session();
    // The defaults ignore case, spaces and tabs, and empty lines, so the pair starts with no
    // changes.
    QCOMPARE(session.Status(), QStringLiteral("Changes=0"));
    QVERIFY(fForm->RuleLabel()->isHidden());

    TRuleOptions *options = fForm->RuleOptions();
    // The options are remembered across windows, as the new form at the end shows. The guard turns
    // all three back on when the test leaves, even after a failed check, so later tests start from
    // the defaults.
    const auto restore = qScopeGuard([options] {
        for (auto which : {TRuleOptions::IgnoreCase, TRuleOptions::IgnoreBlanks, TRuleOptions::IgnoreEmptyLines})
            options->Action(which)->setChecked(true);
    });
    struct TStep
    {
        TRuleOptions::TSwitch which;
        bool on;
        const char *status;
        const char *label;
    };
    // Each option is turned off in turn, adding one change each: case gives 1, spaces and tabs
    // give 2, empty lines give 3. They are then turned on in another order, taking them away
    // again; the label lists what is compared, most recent last.
    const TStep steps[] = {
        {TRuleOptions::IgnoreCase, false, "Changes=1", "Compared: case"},
        {TRuleOptions::IgnoreBlanks, false, "Changes=2", "Compared: case, spaces and tabs"},
        {TRuleOptions::IgnoreEmptyLines, false, "Changes=3", "Compared: case, spaces and tabs, empty lines"},
        {TRuleOptions::IgnoreCase, true, "Changes=2", "Compared: spaces and tabs, empty lines"},
        {TRuleOptions::IgnoreEmptyLines, true, "Changes=1", "Compared: spaces and tabs"},
        {TRuleOptions::IgnoreBlanks, true, "Changes=0", ""},
    };
    for (const TStep &step : steps) {
        // trigger toggles the checked state and, per the checks that follow, compares again at
        // once without a click on Compare.
        options->Action(step.which)->trigger();
        QCOMPARE(options->Action(step.which)->isChecked(), step.on);
        QCOMPARE(session.Status(), QString::fromLatin1(step.status));
        QCOMPARE(fForm->RuleLabel()->text(), QString::fromLatin1(step.label));
        // The label is shown exactly when it has text, which is only when an option differs from
        // the default.
        QCOMPARE(fForm->RuleLabel()->isVisible(), *step.label != 0);
    }
    // With empty lines counted, the left pane shows its empty line again.
    options->Action(TRuleOptions::IgnoreEmptyLines)->trigger();
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()).mid(0, 3),
             (QStringList{"Alpha", "", "beta gamma"}));

    // A window built later reads the remembered options. It is destroyed before the scope guard
    // runs, because it was declared after the guard.
    TMainForm again;
    QCOMPARE(again.RuleOptions()->Rule().ignoreEmptyLines, false);
    QCOMPARE(again.RuleOptions()->Rule().ignoreCase, true);
    QCOMPARE(again.Session().Rule().ignoreEmptyLines, false);
}

void TstMainForm::resizeRules()
{
    TMainForm &f = *fForm;
    // A size below the minimum is raised to 500x300; QTRY waits, since the window system can apply
    // the change later.
    f.resize(400, 200);
    QTRY_COMPARE(f.size(), QSize(500, 300));
    // 801 wide: the left side gets 801 / 2 = 400, with the odd pixel going to the right.
    f.resize(801, 600);
    QCOMPARE(f.LeftLayout()->width(), 400);  // half of an odd width, rounded down
    // The sizes add up to the window width: 150 + 639 + the 12-pixel handle = 801.
    f.Splitter1()->setSizes({150, 801 - 150 - 12});
    QCOMPARE(f.LeftLayout()->width(), 150);
    // Any resize splits the window in halves again, so 700 gives 350 whatever the handle was
    // dragged to.
    f.resize(700, 600);
    QCOMPARE(f.LeftLayout()->width(), 350);  // the drag is undone
}

void TstMainForm::headerButtonsStayWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("leftFlows");  // the left header's design places no longer fit
    // At the minimum width the left header cannot use its design positions; at 600 it still can.
    QTest::newRow("the smallest window") << QSize(500, 300) << true;
    QTest::newRow("a little narrower than at start") << QSize(600, 480) << false;
}

// Every control must stay inside its header, and no button may overlap another button in the same
// header, at each size in the data.
void TstMainForm::headerButtonsStayWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, leftFlows);
    TMainForm &f = *fForm;
    f.resize(size);
    QTRY_COMPARE(f.size(), size);
    const QList<QWidget *> controls = {f.LoadSelectedFileButton(), f.LeftFileButton(), f.QuorvelLoadButton(),
                                       f.CompareButton(), f.RightLoadFileButton(), f.SaveAsButton(),
                                       f.Label1(), f.Label5(), f.Label2(), f.Label4()};
    for (QWidget *w : controls) {
        const QWidget *header = w->parentWidget();
        // The failure message names the control by object name and text.
        QVERIFY2(header->rect().contains(w->geometry()), qPrintable(w->objectName() + w->property("text").toString()));
        auto *b = qobject_cast<QPushButton *>(w);
        // Whole button text is demanded in the right header always, and in the left header only in
        // rows where it reflows.
        if (b && (leftFlows || header == f.RightTopLayout()))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));  // the text is whole
        for (QWidget *other : controls)  // no button covers another
            if (b && other != w && other->parentWidget() == header && qobject_cast<QPushButton *>(other))
                QVERIFY2(!w->geometry().intersects(other->geometry()), qPrintable(b->text()));
    }
}

void TstMainForm::passThroughTheWindow_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("marks");
    // The empty cases end with a message rather than a count, and paint no strip.
    QTest::newRow("both empty") << "" << "" << "No Text Loaded" << "";
    QTest::newRow("left empty") << "" << "a" << "No Text in Left Window" << ".";
    QTest::newRow("right empty") << "a" << "" << "No Text in Right Editor" << "";
    // Four right-pane marks for a three-line right text: the pass leaves the right pane with one
    // row more than the text has lines.
    QTest::newRow("a small pair") << "A\nB\nC\nD" << "A\nX\nD" << "Changes=2" << ".bb.";
}

void TstMainForm::passThroughTheWindow()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, status);
    QFETCH(QString, marks);
    fForm->LeftMemo()->Lines().SetText(left);
    fForm->RightMemo()->Lines().SetText(right);
    QTest::mouseClick(fForm->CompareButton(), Qt::LeftButton);
    QCOMPARE(fForm->StatusLabel()->text(), status);
    QCOMPARE(markString(fForm->RightMemo()->Lines()), marks);
    // A strip image exists exactly when the pass ran to a "Changes=" status.
    QCOMPARE(fForm->OverviewRectangle()->Image().isNull(), !status.startsWith(u'C'));
    // The busy cursor is gone again after every outcome, the empty ones too.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TstMainForm::secondPassGivesSameResult()
{
    // Uneven texts with an empty line, so the first pass hides rows and adds fillers.
    fForm->LeftMemo()->Lines().SetText(u"a\nb\n\nc\nd");
    fForm->RightMemo()->Lines().SetText(u"a\nx\nc\ny\nz");
    fForm->CompareButtonClick();
    const QString status = fForm->StatusLabel()->text();
    const QStringList right = allLines(fForm->RightMemo()->Lines());
    const QString marks = markString(fForm->RightMemo()->Lines());
    // The second pass works on the first pass's layout and must produce the same status, rows and
    // marks.
    fForm->CompareButtonClick();
    QCOMPARE(fForm->StatusLabel()->text(), status);
    QCOMPARE(allLines(fForm->RightMemo()->Lines()), right);
    QCOMPARE(markString(fForm->RightMemo()->Lines()), marks);
}

void TstMainForm::cancelDuringLongPass()
{
    // The same lines in reverse order: a long run of the engine.
    TLines &l = fForm->LeftMemo()->Lines();
    TLines &r = fForm->RightMemo()->Lines();
    // 3000 lines against the same lines reversed; with blank lines the left holds 6000 rows and
    // the right 3000.
    fillReversed(l, r, 3000, true);
    QString seenWhileRunning;
    // A zero-delay timer fires only when the pass lets the event loop run, so the lambda runs
    // inside CompareButtonClick while the pass is still going.
    QTimer::singleShot(0, this, [&] {
        seenWhileRunning = fForm->StatusLabel()->text();
        // The busy cursor is set for the length of the pass.
        QVERIFY(QApplication::overrideCursor() != nullptr);
        // Escape sent to the window stops the pass.
        QTest::keyClick(fForm, Qt::Key_Escape);
    });
    fForm->CompareButtonClick();
    QCOMPARE(seenWhileRunning, TSession::kScanning);
    QCOMPARE(fForm->StatusLabel()->text(), QStringLiteral("Scan Cancelled"));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(l.Count(), 6000);  // as before the pass, empty lines too
    // A cancelled pass leaves all 3000 right rows unmarked.
    QCOMPARE(markString(r), QString(3000, u'.'));
    // No strip is painted for a cancelled pass.
    QVERIFY(fForm->OverviewRectangle()->Image().isNull());
}

void TstMainForm::loadAndLabel()
{
    const QString path = fDir.filePath(QStringLiteral("left.txt"));
    // CR LF line ends are read as plain line breaks.
    writeAll(path, "one\r\ntwo\r\n");
    // The chooser answers in order: the first click gets the path, the second gets an empty
    // string, which is a cancelled dialog.
    fChooser->answers = {path, QString()};
    QTest::mouseClick(fForm->LeftFileButton(), Qt::LeftButton);
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()), (QStringList{"one", "two"}));
    // FileLabelText puts a space after each slash; compare "File: / data/ a.txt" in dialogTexts.
    QCOMPARE(fForm->Label3()->text(), FileLabelText(path));
    QVERIFY(fForm->Label3()->text().contains(QStringLiteral("/ left.txt")));
    QCOMPARE(fForm->StatusLabel()->text(), QStringLiteral("---"));  // loading does not compare
    // Cancelling changes nothing: text and label stay.
    QTest::mouseClick(fForm->LeftFileButton(), Qt::LeftButton);
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()), (QStringList{"one", "two"}));
    QCOMPARE(fForm->Label3()->text(), FileLabelText(path));
}

void TstMainForm::dropFiles()
{
    QStringList paths;
    // Each file holds its own name and a newline, so the pane's text shows which file was loaded.
    for (const char *name : {"first.txt", "second.txt", "third.txt"}) {
        paths << fDir.filePath(QString::fromLatin1(name));
        writeAll(paths.back(), QByteArray(name) + "\n");
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[2])});
    // Three files offered for copy or move.
    QDragMoveEvent over(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    fForm->MemoDragOver(&over);
    QVERIFY(over.isAccepted());
    // The form takes the drag as a copy, whatever actions are offered.
    QCOMPARE(over.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // Only the first of the three dropped files is loaded.
    fForm->MemoDragDrop(TSide::Right, &drop);
    QCOMPARE(allLines(fForm->RightMemo()->Lines()), QStringList{"first.txt"});
    QCOMPARE(fForm->Label6()->text(), FileLabelText(paths[0]));

    // Text without a file name is refused, and changes nothing.
    QMimeData text;
    text.setText(QStringLiteral("some dragged words"));
    QDragMoveEvent textOver(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    fForm->MemoDragOver(&textOver);
    QVERIFY(!textOver.isAccepted());
    QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    textDrop.setAccepted(true);  // as Qt delivers a drop after an accepted move
    fForm->MemoDragDrop(TSide::Left, &textDrop);
    // The form clears the acceptance that the event came in with.
    QVERIFY(!textDrop.isAccepted());
    QCOMPARE(fForm->LeftMemo()->Lines().Count(), 0);
    // The left label is still the bare "File:" of a window with nothing loaded.
    QCOMPARE(fForm->Label3()->text(), QStringLiteral("File:"));
}

void TstMainForm::failedLoadIsShownAndChangesNothing()
{
    fForm->RightMemo()->Lines().SetText(u"kept");
    // A label set directly, with no load, so the check below can see that a failed load leaves it
    // alone.
    fForm->Session().SetLabel(TSide::Right, QStringLiteral("/earlier/file.txt"));
    const QString missing = fDir.filePath(QStringLiteral("missing.txt"));
    fChooser->answers = {missing};
    QTest::mouseClick(fForm->RightLoadFileButton(), Qt::LeftButton);  // the error ends the click
    QCOMPARE(fErrors.size(), 1);
    // The message names the path that could not be read.
    QVERIFY(fErrors[0].contains(missing));
    QCOMPARE(allLines(fForm->RightMemo()->Lines()), QStringList{"kept"});
    // The earlier label keeps its form, a space after each slash.
    QCOMPARE(fForm->Label6()->text(), QStringLiteral("File: / earlier/ file.txt"));
    QVERIFY(fForm->isVisible());  // the program goes on
}

// A window closed while its pass yields is not freed under the pass: the
// pass stops, returns, and the window closes (and is deleted) after it.
void TstMainForm::closeDuringPassClosesAfterIt()
{
    // Not owned by the test: WA_DeleteOnClose makes the close delete it, so it must not be deleted
    // here.
    auto *form = new TMainForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    // A QPointer becomes null once the form is deleted, which is how the test sees when the
    // deletion happened.
    const QPointer<TMainForm> alive(form);
    fillReversed(form->LeftMemo()->Lines(), form->RightMemo()->Lines(), 3000, true);
    bool openAfterClose = false;
    // Runs inside the pass, like the timer in cancelDuringLongPass.
    QTimer::singleShot(0, this, [&] {
        form->close();
        // Let any deferred delete run while the pass is still on the stack.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // True only if the form survived the close and the forced deferred deletes while the pass
        // was on the stack.
        openAfterClose = !alive.isNull();
    });
    form->CompareButtonClick();
    QVERIFY(openAfterClose);
    QVERIFY(!alive.isNull());
    // The close also cancelled the pass.
    QCOMPARE(form->StatusLabel()->text(), QStringLiteral("Scan Cancelled"));
    // After the pass has returned, the pending close deletes the form; QTRY keeps the event loop
    // running until that happens.
    QTRY_VERIFY(alive.isNull());
}

void TstMainForm::saveAs()
{
    const QString in = fDir.filePath(QStringLiteral("in16.txt"));
    const QString out = fDir.filePath(QStringLiteral("out16.txt"));
    writeAll(in, QByteArray("\xff\xfe" "a\0 \0\r\0\n\0", 10));  // UTF-16 LE: "a "
    // Answers in order: the load, then an empty string for the first Save As (cancelled), then the
    // target of the second.
    fChooser->answers = {in, QString(), out};
    QTest::mouseClick(fForm->RightLoadFileButton(), Qt::LeftButton);
    QTest::mouseClick(fForm->SaveAsButton(), Qt::LeftButton);  // cancelled: nothing changes
    QCOMPARE(fForm->RightMemo()->Lines().Get(0), QStringLiteral("a "));
    QCOMPARE(fForm->Label6()->text(), FileLabelText(in));
    QTest::mouseClick(fForm->SaveAsButton(), Qt::LeftButton);
    // The bytes are compared to the input file, so the save keeps the encoding and line ends as
    // loaded.
    QCOMPARE(readAll(out), readAll(in));  // the text as loaded, its trailing blank too
    QCOMPARE(fForm->RightMemo()->Lines().Get(0), QStringLiteral("a "));
    QCOMPARE(fForm->Label6()->text(), FileLabelText(out));
    // Each dialog started from the pane's file of the moment; none at first.
    QCOMPARE(fChooser->currents, (QStringList{QString(), in, in}));
}

// Save writes nothing when the file holds the text already, and asks
// before it overwrites a change made on disk since the text was read,
// also when the question about reloading was declined.
void TstMainForm::saveWritesOnlyWhatIsDue_data()
{
    // Each row loads a file and may change it on disk, edit the text, or both, then checks what
    // Save leaves in the file.
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("changeOnDisk");
    QTest::addColumn<int>("answer");  // 0: no question expected, 1: Yes, 2: No
    QTest::addColumn<QByteArray>("result");
    // Mixed line ends on purpose: a save with no edit must leave the bytes and the file time
    // unchanged.
    QTest::newRow("no edit: nothing written") << false << false << 0 << QByteArray("one\r\ntwo\nthree\r\n");
    QTest::newRow("edit: written") << true << false << 0 << QByteArray("xone\r\ntwo\nthree\r\n");
    QTest::newRow("changed on disk, overwrite: yes") << true << true << 1 << QByteArray("xone\r\ntwo\nthree\r\n");
    QTest::newRow("changed on disk, overwrite: no") << true << true << 2 << QByteArray("outside change\n");
    // Only the disk changed, with no edit, and the question is still asked; No keeps the outside
    // change.
    QTest::newRow("changed on disk, no edit: asked") << false << true << 2 << QByteArray("outside change\n");
}

// The expected question names only the file, and Yes or No is answered through the dialog's second
// or third button.
void TstMainForm::saveWritesOnlyWhatIsDue()
{
    QFETCH(bool, edit);
    QFETCH(bool, changeOnDisk);
    QFETCH(int, answer);
    QFETCH(QByteArray, result);
    const QString path = fDir.filePath(QStringLiteral("save-due.txt"));
    writeAll(path, "one\r\ntwo\nthree\r\n");
    // An old time, so that a rewrite shows in it.
    QFile(path).setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    // Loads after the old time was set, so the form records that old time as the file's state.
    fForm->LoadFile(TSide::Right, path);
    // Read after the load, for the no-write check at the end.
    const QDateTime loadedTime = QFileInfo(path).lastModified();
    if (changeOnDisk) {
        writeAll(path, "outside change\n");
        fForm->Session().TakeDiskState(TSide::Right);  // the reload was declined
    }
    if (edit) {
        // Typing "x" at row 0, column 0 turns "one" into "xone", as the expected results show.
        fForm->RightMemo()->SetCaretPos({0, 0});
        fForm->RightMemo()->InsertTyped(QStringLiteral("x"));
    }
    QString asked;
    // whenModal answers the next modal dialog, which Save opens while it runs.
    if (answer)
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<TMy *>(modal);
            QVERIFY(dialog);
            asked = dialog->BodyLabel()->text();
            (answer == 1 ? dialog->Button2() : dialog->Button3())->click();
        });
    // Saves back to the file the right text was loaded from.
    fForm->Save();
    QCOMPARE(readAll(path), result);
    if (answer)
        QCOMPARE(asked, QStringLiteral("save-due.txt has changed on disk since it was loaded. Overwrite it?"));
    // Nothing due, so nothing written: the modification time is still the one seen after the load.
    if (!edit && !changeOnDisk)
        QCOMPARE(QFileInfo(path).lastModified(), loadedTime);
}

void TstMainForm::saveFailureKeepsOldFile()
{
    const QString path = fDir.filePath(QStringLiteral("existing.txt"));
    writeAll(path, "old\r\n");
    TLines &r = fForm->RightMemo()->Lines();
    r.BeginUpdate();
    // 3000 lines of about 40 characters each are far more than the 4096-byte limit set below.
    for (int i = 0; i < 3000; ++i)
        r.Add(QStringLiteral("a line to pass the file size limit %1").arg(i));
    r.EndUpdate();
    fForm->Session().SetLabel(TSide::Right, QStringLiteral("before"));
    fChooser->answers = {path};
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised back to the old value afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    QTest::mouseClick(fForm->SaveAsButton(), Qt::LeftButton);
    // The old limit is restored before any check, so a failed check cannot leave the process
    // limited.
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(fErrors.size(), 1);
    // The failed save left the earlier file content untouched.
    QCOMPARE(readAll(path), QByteArray("old\r\n"));
    // The label set before the save stays, since the save did not complete.
    QCOMPARE(fForm->Label6()->text(), QStringLiteral("File: before"));
}

// A start-up note stays in the status bar until a text is loaded.
void TstMainForm::noteGivesWayToALoad()
{
    const QString path = fDir.filePath(QStringLiteral("note.txt"));
    writeAll(path, "text\n");
    // The note is shown as a status bar message.
    fForm->ShowNote(QStringLiteral("Nothing loaded"));
    QCOMPARE(fForm->StatusBar1()->currentMessage(), QStringLiteral("Nothing loaded"));
    fForm->LoadFile(TSide::Left, path);
    // Loading a file clears the message.
    QCOMPARE(fForm->StatusBar1()->currentMessage(), QString());
}

void TstMainForm::ctrlTabGoesBetweenThePanes_data()
{
    QTest::addColumn<bool>("fromRight");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl+Tab from the right") << true << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Tab from the left") << false << Qt::KeyboardModifiers(Qt::ControlModifier);
    // With Shift the event is sent as Key_Backtab, which is the key that Shift+Tab produces in Qt.
    QTest::newRow("Ctrl+Shift+Tab from the right") << true << (Qt::ControlModifier | Qt::ShiftModifier);
}

// Ctrl+Tab takes the focus to the other pane, both ways, and types nothing.
void TstMainForm::ctrlTabGoesBetweenThePanes()
{
    QFETCH(bool, fromRight);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    fForm->LeftMemo()->Lines().SetText(u"left");
    fForm->RightMemo()->Lines().SetText(u"right");
    TTextPane *from = fromRight ? fForm->RightMemo() : fForm->LeftMemo();
    TTextPane *to = fromRight ? fForm->LeftMemo() : fForm->RightMemo();
    from->setFocus();
    QCOMPARE(QApplication::focusWidget(), from);
    // Sent to the pane itself, which would otherwise take Tab as typed text.
    QTest::keyClick(from, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    QCOMPARE(QApplication::focusWidget(), to);
    // Both texts unchanged: no tab character was typed into either pane.
    QCOMPARE(fForm->RightMemo()->Lines().Get(0), QStringLiteral("right"));
    QCOMPARE(fForm->LeftMemo()->Lines().Get(0), QStringLiteral("left"));
}

void TstMainForm::editsRefusedDuringPass()
{
    TLines &l = fForm->LeftMemo()->Lines();
    TLines &r = fForm->RightMemo()->Lines();
    // Without blank lines both sides hold 3000 rows, the same lines reversed.
    fillReversed(l, r, 3000, false);
    const QString dropped = fDir.filePath(QStringLiteral("dropped.txt"));
    writeAll(dropped, "dropped\n");
    bool buttonsOff = false;
    QString loadRefusal;
    // Runs while the pass yields, like the timer in cancelDuringLongPass.
    QTimer::singleShot(0, this, [&] {
        fForm->RightMemo()->setFocus();
        // Typing, Return, a paste and an undo, all tried during the pass.
        QTest::keyClicks(fForm->RightMemo(), QStringLiteral("typed"));
        QTest::keyClick(fForm->RightMemo(), Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("pasted\nlines"));
        fForm->RightMemo()->Paste();
        fForm->RightMemo()->Undo();
        // Save and both load buttons are disabled for the length of the pass.
        buttonsOff = !fForm->SaveAsButton()->isEnabled() && !fForm->LeftFileButton()->isEnabled()
                  && !fForm->RightLoadFileButton()->isEnabled();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dropped)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        // A dropped file must not reach the pane during the pass.
        fForm->MemoDragDrop(TSide::Right, &drop);
        // LoadFile refuses by throwing EParlune; its message is checked once the pass is over.
        try {
            fForm->LoadFile(TSide::Left, dropped);
        } catch (const EParlune &e) {
            loadRefusal = e.message();
        }
    });
    fForm->CompareButtonClick();
    QVERIFY(buttonsOff);
    QVERIFY2(loadRefusal.contains(QStringLiteral("scan is running")), qPrintable(loadRefusal));
    // The refused edits did not stop the pass, which still ended with a count.
    QVERIFY(fForm->StatusLabel()->text().startsWith(QStringLiteral("Changes=")));
    // The pass's rows, and nothing of what was typed, pasted or dropped.
    QCOMPARE(r.Count(), l.Count());
    for (int i = 0; i < r.Count(); ++i)
        QVERIFY(!r.Get(i).contains(QStringLiteral("typed")) && !r.Get(i).contains(QStringLiteral("pasted"))
                && !r.Get(i).contains(QStringLiteral("dropped")));
    // Afterwards the pane takes edits again.
    QVERIFY(fForm->SaveAsButton()->isEnabled());
    fForm->RightMemo()->SetCaretPos({0, 0});
    QTest::keyClicks(fForm->RightMemo(), QStringLiteral("ok"));
    // Typing works again after the pass.
    QVERIFY(r.Get(0).startsWith(QStringLiteral("ok")));
}

void TstMainForm::latin1SaveAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: saved as UTF-8 with its mark") << true;
    QTest::newRow("no: nothing written") << false;
}

void TstMainForm::latin1SaveAsks()
{
    QFETCH(bool, yes);
    const QString in = fDir.filePath(QStringLiteral("latin1-in.txt"));
    const QString out = fDir.filePath(QStringLiteral("latin1-out.txt"));
    // The form reads this file as Latin-1 with CR LF line ends, as the format label below shows.
    writeAll(in, "caf\xe9\r\n");
    // Existing content that a declined save must leave in place.
    writeAll(out, "old\r\n");
    // Answers in order: the load, then the Save As target.
    fChooser->answers = {in, out};
    QTest::mouseClick(fForm->RightLoadFileButton(), Qt::LeftButton);
    QCOMPARE(fForm->FormatLabel()->text(), QStringLiteral("\u2013 | Latin-1 \u00b7 CR LF"));
    // A second line with characters that lie outside Latin-1, which is why the save has to ask.
    fForm->RightMemo()->Lines().Add(u"\u0105\u0119 \u4f60\u597d");
    QString asked;
    // The question is modal and opens inside the Save As click; the zero-delay timer fires within
    // the dialog's event loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TMy *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        asked = dialog->BodyLabel()->text();
        (yes ? dialog->Button2() : dialog->Button3())->click();
    });
    QTest::mouseClick(fForm->SaveAsButton(), Qt::LeftButton);
    QVERIFY2(asked.contains(QStringLiteral("Line 2")) && asked.contains(QStringLiteral("Latin-1")), qPrintable(asked));
    // Declining is not an error, and neither is accepting.
    QVERIFY(fErrors.isEmpty());
    if (yes) {
        // Accepting writes the whole text as UTF-8 with a byte order mark, keeping CR LF.
        QCOMPARE(readAll(out), QByteArray("\xef\xbb\xbf" "caf\xc3\xa9\r\n\xc4\x85\xc4\x99 \xe4\xbd\xa0\xe5\xa5\xbd\r\n"));
        QCOMPARE(fForm->Label6()->text(), FileLabelText(out));
        // After the save the label shows the file's new encoding.
        QCOMPARE(fForm->FormatLabel()->text(), QStringLiteral("\u2013 | UTF-8 with BOM \u00b7 CR LF"));
    } else {
        // Declining writes nothing and leaves the label on the loaded file.
        QCOMPARE(readAll(out), QByteArray("old\r\n"));
        QCOMPARE(fForm->Label6()->text(), FileLabelText(in));
    }
}

void TstMainForm::overviewNumbers_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("y");
    // The first and last rows of a 1000-row text in a 353-high strip map to its first and last
    // pixel rows.
    QTest::newRow("353 high, 1000 rows: row 0") << 353 << 1000 << 0 << 0;
    QTest::newRow("353 high, 1000 rows: row 999") << 353 << 1000 << 999 << 352;
    // Fixed values for a 21-row text in a 350-high strip; the expected y values are taken as
    // given.
    QTest::newRow("H 350, n 21: row 3 one pixel higher") << 350 << 21 << 3 << 49;
    QTest::newRow("H 350, n 21: row 20") << 350 << 21 << 20 << 333;
}

void TstMainForm::overviewNumbers()
{
    QFETCH(int, height);
    QFETCH(int, lines);
    QFETCH(int, row);
    QFETCH(int, y);
    // RowY is checked directly, and then through a painted image below.
    QCOMPARE(Overview::RowY(row, Overview::Scale(height, lines)), y);
    TLines marks;
    for (int i = 0; i < lines; ++i)
        marks.Add(u"x");
    // A breakpoint is painted red.
    marks.SetBreakPoint(row, true);
    const QImage image = Overview::PaintMarks(marks, 21, height);
    QCOMPARE(image.size(), QSize(21, height));
    QCOMPARE(QColor(image.pixel(10, y)), QColor(Qt::red));
    if (y + 1 < height)
        QCOMPARE(QColor(image.pixel(10, y + 1)), QColor(Qt::white));
}

void TstMainForm::overviewImage()
{
    // Through the window: a pass paints the strip; the later of two rows
    // on one pixel row wins.
    QString left, right;
    for (int i = 0; i < 1000; ++i) {
        left += QStringLiteral("line %1\n").arg(i);
        right += (i == 997 || i == 998) ? QStringLiteral("added %1\nline %1\n").arg(i)
                                        : QStringLiteral("line %1\n").arg(i);
    }
    fForm->LeftMemo()->Lines().SetText(left.replace(QStringLiteral("line 500\n"), QStringLiteral("gone\n")));
    fForm->RightMemo()->Lines().SetText(right);
    fForm->CompareButtonClick();
    const QImage image = fForm->OverviewRectangle()->Image();
    QCOMPARE(image.size(), QSize(21, 353));
    // The scale uses the right pane's row count after the pass, which is what the strip was
    // painted from.
    const float s = Overview::Scale(353, fForm->RightMemo()->Lines().Count());
    // The replaced line is marked red, and the added lines blue.
    QCOMPARE(QColor(image.pixel(5, Overview::RowY(500, s))), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(5, Overview::RowY(998, s))), QColor(Qt::blue));
    // Pixel row 100 lies among unchanged lines.
    QCOMPARE(QColor(image.pixel(5, 100)), QColor(Qt::white));
    // Loading afterwards leaves the strip as the pass painted it.
    fForm->RightMemo()->Lines().SetText(u"other");
    QCOMPARE(fForm->OverviewRectangle()->Image(), image);
}

void TstMainForm::overviewIsTheFillsInRowOrder_data()
{
    // Marks every `step` rows from `first`, red and blue by turns (or red
    // alone): many rows share a pixel row when the rows outnumber the pixels.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("alternate");
    QTest::newRow("100k rows, every row, by turns") << 353 << 100000 << 0 << 1 << true;
    QTest::newRow("100k rows, every 7th") << 353 << 100000 << 3 << 7 << true;
    QTest::newRow("rows fewer than pixels") << 353 << 40 << 0 << 3 << true;
    QTest::newRow("one pixel high") << 1 << 50 << 0 << 2 << true;
    QTest::newRow("last row only") << 200 << 999 << 998 << 1 << false;
}

// The strip is what filling a 2-pixel line per marked row, in row order,
// paints.
void TstMainForm::overviewIsTheFillsInRowOrder()
{
    QFETCH(int, height);
    QFETCH(int, lines);
    QFETCH(int, first);
    QFETCH(int, step);
    QFETCH(bool, alternate);
    TLines marks;
    for (int i = 0; i < lines; ++i)
        marks.Add(u"x");
    // k counts the marked rows, so with alternate every odd-numbered mark is a bookmark (blue) and
    // every even one a breakpoint (red).
    for (int i = first, k = 0; i < lines; i += step, ++k) {
        if (alternate && k % 2)
            marks.SetBookmark(i, true);
        else
            marks.SetBreakPoint(i, true);
    }
    // The reference image: a white 21-wide strip with a 2-pixel fill per marked row, ending at
    // RowY, drawn in row order so that a later row overwrites an earlier one on shared pixels.
    QImage expected(21, height, QImage::Format_ARGB32);
    expected.fill(0xFFFFFFFF);
    {
        // The painter is scoped so it finishes before the image is compared.
        QPainter p(&expected);
        const float s = Overview::Scale(height, lines);
        for (int i = 0; i < lines; ++i)
            if (marks.GetBreakPoint(i) || marks.GetBookmark(i))
                p.fillRect(QRect(0, Overview::RowY(i, s) - 1, 21, 2),
                           marks.GetBreakPoint(i) ? QColor(Qt::red) : QColor(Qt::blue));
    }
    // Exact image equality, so format, size and every pixel must match the reference.
    QCOMPARE(Overview::PaintMarks(marks, 21, height), expected);
}

void TstMainForm::boxHeight_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("minimum");
    QTest::addColumn<bool>("tallerThanStrip");
    // A large text would give a box smaller than 10 pixels, so the minimum applies.
    QTest::newRow("10,000 lines: the 10-high minimum") << 10000 << true << false;
    // With only 10 lines the visible rows outnumber the lines, so the box is taller than the
    // strip.
    QTest::newRow("10 lines: taller than the strip") << 10 << false << true;
    QTest::newRow("100 lines") << 100 << false << false;
}

void TstMainForm::boxHeight()
{
    QFETCH(int, lines);
    QFETCH(bool, minimum);
    QFETCH(bool, tallerThanStrip);
    TLines &r = fForm->RightMemo()->Lines();
    for (int i = 0; i < lines; ++i)
        r.Add(u"x");
    fForm->resize(641, 480);  // a resize sizes and places the box
    // Integer division gives the whole rows that fit in the pane, before the conversion to float.
    const float v = float(fForm->RightMemo()->height() / fForm->RightMemo()->CellSize().height());
    // The box's share of the strip is visible rows over lines; for example, 20 visible rows of 100
    // lines in a 353-high strip give 70.6.
    const float expected = float(fForm->OverviewRectangle()->height()) * (v / float(lines));
    QCOMPARE(fForm->OverviewBox()->BoxHeight(), minimum ? 10.0f : expected);
    QCOMPARE(fForm->OverviewBox()->BoxHeight() > float(fForm->OverviewRectangle()->height()), tallerThanStrip);
    // Nothing has scrolled, so the box stays at the top.
    QCOMPARE(fForm->OverviewBox()->Top(), 0.0f);
}

void TstMainForm::scrollTracking()
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    fForm->LeftMemo()->Lines().SetText(text);
    fForm->RightMemo()->Lines().SetText(text);
    fForm->CompareButtonClick();
    // Counts OnScroll from the right pane, to show that the following pane emits nothing.
    QSignalSpy rightScrolled(fForm->RightMemo(), &TTextPane::OnScroll);
    fForm->LeftMemo()->verticalScrollBar()->setValue(50);  // a drag of the left bar
    QCOMPARE(fForm->RightMemo()->TopLine(), 50);
    // The box top is the top line times the strip's scale, 353 pixels for 1000 rows.
    QCOMPARE(fForm->OverviewBox()->Top(), 50 * Overview::Scale(353, 1000));
    QCOMPARE(rightScrolled.count(), 0);  // the follower does not answer
    fForm->RightMemo()->SetTopLine(70);  // a TopLine write brings the other pane and the box along
    QCOMPARE(fForm->LeftMemo()->TopLine(), 70);
    QCOMPARE(fForm->OverviewBox()->Top(), 70 * Overview::Scale(353, 1000));
    QCOMPARE(rightScrolled.count(), 0);  // but is no OnScroll
    // A drag of the right bar moves the left pane as well.
    fForm->RightMemo()->verticalScrollBar()->setValue(20);  // the narrow right bar still works
    QCOMPARE(fForm->LeftMemo()->TopLine(), 20);
}

// Loads a pair of about 2000 lines through the buttons and compares it: the
// right text has a changed line near the start and one added near the end.
static void loadLongPair(TMainForm &form, TScriptedChooser &chooser, const QTemporaryDir &dir)
{
    QByteArray left, right;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + "\n";
        left += line;
        right += i == 5 ? QByteArray("changed\n") : i == 1900 ? "added\n" + line : line;
    }
    const QString leftPath = dir.filePath(QStringLiteral("long-left.txt"));
    const QString rightPath = dir.filePath(QStringLiteral("long-right.txt"));
    writeAll(leftPath, left);
    writeAll(rightPath, right);
    // One answer for each of the two load clicks.
    chooser.answers = {leftPath, rightPath};
    QTest::mouseClick(form.LeftFileButton(), Qt::LeftButton);
    QTest::mouseClick(form.RightLoadFileButton(), Qt::LeftButton);
    // The pass runs through a real button click.
    QTest::mouseClick(form.CompareButton(), Qt::LeftButton);
}

static float expectedBoxHeight(TMainForm &form)
{
    // The form's own BoxHeight formula, fed with the strip height, the right row count, the pane
    // height and the row height.
    return Overview::BoxHeight(form.OverviewRectangle()->height(), form.RightMemo()->Lines().Count(),
                               form.RightMemo()->height(), form.RightMemo()->CellSize().height());
}

void TstMainForm::panesAndBoxFollowEveryScroll_data()
{
    QTest::addColumn<bool>("inRight");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    // Keys and modifiers are stored as int and cast back to Qt types when used.
    QTest::newRow("PageDown, right pane") << true << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 3;
    QTest::newRow("Ctrl+End, right pane") << true << int(Qt::Key_End) << int(Qt::ControlModifier) << 1;
    // 40 Down presses go past the last visible row, which scrolls the view.
    QTest::newRow("Down arrow past the last row") << true << int(Qt::Key_Down) << int(Qt::NoModifier) << 40;
    // Typing Return 30 times adds rows and moves the caret down until the view scrolls.
    QTest::newRow("typing Return") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << 30;
    QTest::newRow("PageDown, left pane") << false << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 3;
    QTest::newRow("Ctrl+End, left pane") << false << int(Qt::Key_End) << int(Qt::ControlModifier) << 1;
}

void TstMainForm::panesAndBoxFollowEveryScroll()
{
    QFETCH(bool, inRight);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    TMainForm &f = *fForm;
    loadLongPair(f, *fChooser, fDir);
    QVERIFY(f.StatusLabel()->text().startsWith(QStringLiteral("Changes=")));
    // The pass sizes the box for the new line count.
    QCOMPARE(f.OverviewBox()->BoxHeight(), expectedBoxHeight(f));
    // The pane that is scrolled; the other pane and the box must follow it.
    TTextPane *leader = inRight ? f.RightMemo() : f.LeftMemo();
    leader->setFocus();
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(leader, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Each row scrolls, so the comparisons below do not hold trivially at row 0.
    QVERIFY(leader->TopLine() > 0);
    QCOMPARE(f.LeftMemo()->TopLine(), leader->TopLine());
    QCOMPARE(f.RightMemo()->TopLine(), leader->TopLine());
    // BoxTop places the box from the leader's top line and the strip scale for the right row
    // count.
    QCOMPARE(f.OverviewBox()->Top(),
             Overview::BoxTop(leader->TopLine(), Overview::Scale(f.OverviewRectangle()->height(), f.RightMemo()->Lines().Count())));
}

void TstMainForm::panesScrollSidewaysTogether_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("inRight");
    // Four ways of scrolling sideways, each tried from either pane: eight rows.
    for (const char *how : {"shift+wheel", "horizontal wheel", "bar", "End key"}) {
        QTest::addRow("%s, right pane", how) << QString::fromLatin1(how) << true;
        QTest::addRow("%s, left pane", how) << QString::fromLatin1(how) << false;
    }
}

void TstMainForm::panesScrollSidewaysTogether()
{
    // The leader holds a line far longer than any of the follower's: the
    // follower still follows all the way, column for column.
    QFETCH(QString, how);
    QFETCH(bool, inRight);
    TTextPane *leader = inRight ? fForm->RightMemo() : fForm->LeftMemo();
    TTextPane *follower = inRight ? fForm->LeftMemo() : fForm->RightMemo();
    // The follower's longest line has 60 characters, and the leader's has 400.
    follower->Lines().SetText(QStringLiteral("short\n%1\n").arg(QString(60, u'f')));
    leader->Lines().SetText(QStringLiteral("short\n%1\n").arg(QString(400, u'l')));
    // Sends a wheel event straight to the leader's viewport; 120 units is one wheel notch in Qt.
    const auto wheel = [leader](QPoint delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(QPointF(50, 50), leader->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(leader->viewport(), &e);
    };
    if (how == u"shift+wheel") {
        // 40 notches scroll the leader well past 60 columns.
        for (int i = 0; i < 40; ++i)
            wheel(QPoint(0, -120), Qt::ShiftModifier);
    } else if (how == u"horizontal wheel") {
        for (int i = 0; i < 40; ++i)
            wheel(QPoint(-120, 0), Qt::NoModifier);
    } else if (how == u"bar") {
        // The bar is moved straight to its maximum.
        leader->horizontalScrollBar()->setValue(leader->horizontalScrollBar()->maximum());
    } else {
        leader->setFocus();
        // Down then End puts the caret at the end of the 400-character line, so the view follows
        // it sideways.
        QTest::keyClick(leader, Qt::Key_Down);
        QTest::keyClick(leader, Qt::Key_End);
    }
    // Further than the follower's longest line would let it go alone.
    const qreal followerLine = 60 * leader->CellSize().width();
    QVERIFY2(leader->HorizontalOffset() > followerLine, qPrintable(QString::number(leader->HorizontalOffset())));
    QCOMPARE(follower->HorizontalOffset(), leader->HorizontalOffset());
    // The text starts at the same x in both panes.
    QCOMPARE(follower->TextLeft(), leader->TextLeft());
    // Scrolling sideways moved neither pane out of line with the other.
    QCOMPARE(fForm->LeftMemo()->TopLine(), fForm->RightMemo()->TopLine());
}

void TstMainForm::openKeyLoadsIntoFocusedPane_data()
{
    QTest::addColumn<QString>("focus");  // "left", "right" or "button"
    QTest::addColumn<bool>("rightEdited");
    QTest::addColumn<int>("loaded");  // the side that gets the file; -1: none
    QTest::newRow("left pane") << "left" << true << int(TSide::Left);
    QTest::newRow("right pane") << "right" << false << int(TSide::Right);
    // With focus on a button, Ctrl+O loads into the right pane.
    QTest::newRow("neither pane: the right one") << "button" << false << int(TSide::Right);
    // The right text was edited, so loading asks about saving first, and Cancel stops the load.
    QTest::newRow("edits: Cancel on the question keeps them") << "right" << true << -1;
}

void TstMainForm::openKeyLoadsIntoFocusedPane()
{
    QFETCH(QString, focus);
    QFETCH(bool, rightEdited);
    QFETCH(int, loaded);
    const QString path = fDir.filePath(QStringLiteral("opened.txt"));
    writeAll(path, "from the file\n");
    fForm->RightMemo()->Lines().SetText(u"right");
    fForm->LeftMemo()->Lines().SetText(u"left");
    if (rightEdited) {
        fForm->RightMemo()->setFocus();
        // Typed at the start of the row, which makes "typed right".
        QTest::keyClicks(fForm->RightMemo(), QStringLiteral("typed "));
    }
    QWidget *target = focus == u"left" ? static_cast<QWidget *>(fForm->LeftMemo())
        : focus == u"right"            ? static_cast<QWidget *>(fForm->RightMemo())
                                       : fForm->CompareButton();
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    fChooser->answers = {path};
    QStringList asked;
    // Only the cancel row expects a question; the handler clicks whichever visible button reads
    // "Cancel".
    if (loaded < 0) {
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<TMy *>(w);
            QVERIFY(dialog);
            asked << dialog->BodyLabel()->text();
            for (QPushButton *b : {dialog->Button1(), dialog->Button2(), dialog->Button3()})
                if (b->isVisible() && b->text() == u"Cancel")
                    b->click();
        });
    }
    // Ctrl+O is sent to the window, not to a pane, so the window chooses the pane from the focus.
    QTest::keyClick(fForm, Qt::Key_O, Qt::ControlModifier);
    // In every row, the cancelled one too, the chooser's single answer was taken.
    QCOMPARE(fChooser->answers, QStringList{});  // the chooser was asked
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()),
             QStringList{loaded == int(TSide::Left) ? QStringLiteral("from the file") : QStringLiteral("left")});
    const QString right = allLines(fForm->RightMemo()->Lines()).join(u'|');
    QCOMPARE(right, loaded == int(TSide::Right) ? QStringLiteral("from the file")
                    : rightEdited                ? QStringLiteral("typed right")
                                                 : QStringLiteral("right"));
    // The question names the right text, and it comes only in the cancel row.
    QCOMPARE(asked, loaded < 0 ? QStringList{QStringLiteral("Save changes to the right text?")} : QStringList{});
    if (loaded >= 0)
        QCOMPARE(fForm->FileLabel(TSide(loaded))->text(), FileLabelText(path));
}

void TstMainForm::goToLine_data()
{
    QTest::addColumn<bool>("inLeft");  // else the focus is on neither pane: the right one
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("row");  // where the caret goes; -1: the dialog is cancelled
    // Five lines added on the right after line 10: the left pane holds
    // five filler rows there, so its lines from 11 on stand five rows lower.
    QTest::newRow("left, before the fillers") << true << 8 << 7;
    QTest::newRow("left, after the fillers") << true << 150 << 154;
    QTest::newRow("left, last line") << true << 200 << 204;
    QTest::newRow("right, no fillers") << false << 150 << 149;
    QTest::newRow("cancelled: the caret stays") << true << 150 << -1;
}

void TstMainForm::goToLine()
{
    QFETCH(bool, inLeft);
    QFETCH(int, number);
    QFETCH(int, row);
    QString left, right;
    for (int i = 1; i <= 200; ++i) {
        left += QStringLiteral("line %1\n").arg(i);
        right += QStringLiteral("line %1\n").arg(i);
        if (i == 10)
            right += QStringLiteral("new a\nnew b\nnew c\nnew d\nnew e\n");
    }
    fForm->LeftMemo()->Lines().SetText(left);
    fForm->RightMemo()->Lines().SetText(right);
    fForm->CompareButtonClick();
    // 200 left lines plus 5 fillers opposite the right pane's added lines.
    QCOMPARE(fForm->LeftMemo()->Lines().Count(), 205);
    TTextPane *pane = inLeft ? fForm->LeftMemo() : fForm->RightMemo();
    (inLeft ? static_cast<QWidget *>(pane) : fForm->CompareButton())->setFocus();
    const TTextPos before = pane->CaretPos();
    QString label;
    // The input dialog is modal and opens inside the key press; the handler sets the number and
    // accepts, or rejects when row is -1.
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        QVERIFY(dialog);
        label = dialog->labelText();
        dialog->setIntValue(number);
        row < 0 ? dialog->reject() : dialog->accept();
    });
    QTest::keyClick(fForm, Qt::Key_G, Qt::ControlModifier);
    // The range counts text lines: 200 on the left, not its 205 rows, and 205 on the right.
    QCOMPARE(label, QStringLiteral("Line number (1 to %1):").arg(inLeft ? 200 : 205));
    if (row < 0) {
        QCOMPARE(pane->CaretPos(), before);
        return;
    }
    QCOMPARE(pane->CaretPos(), (TTextPos{row, 0}));
    // LineNumber maps the row back to the line number that was asked for.
    QCOMPARE(pane->Lines().LineNumber(row), number);
    // In the middle of the view where the text lets it be, both panes alike.
    const int v = pane->VisibleLineCount();
    // For example, row 154 with 20 visible rows wants top 144; near the end the clamp keeps the
    // last page full.
    const int wantedTop = std::clamp(row - v / 2, 0, pane->Lines().Count() - v);
    // One row of slack is allowed for rounding the middle.
    QVERIFY2(qAbs(pane->TopLine() - wantedTop) <= 1, qPrintable(QString::number(pane->TopLine())));
    QCOMPARE(fForm->LeftMemo()->TopLine(), fForm->RightMemo()->TopLine());
}

void TstMainForm::loadClearsOldResult()
{
    TMainForm &f = *fForm;
    loadLongPair(f, *fChooser, fDir);
    QVERIFY(!f.OverviewRectangle()->Image().isNull());
    // Find moves the right pane, and the left one comes along.
    QVERIFY(f.RightMemo()->FindText(QStringLiteral("line 1500"), TFindOptions{}));
    QVERIFY(f.RightMemo()->TopLine() > 0);
    QCOMPARE(f.LeftMemo()->TopLine(), f.RightMemo()->TopLine());
    // A click in the strip brings the place it points at into view, in both panes.
    const int n = f.RightMemo()->Lines().Count();
    // A click a quarter of the way down the strip.
    QTest::mouseClick(f.OverviewRectangle(), Qt::LeftButton, {}, QPoint(10, f.OverviewRectangle()->height() / 4));
    // A quarter of the rows, which must then be in view.
    const int wanted = n / 4;
    QVERIFY(f.RightMemo()->TopLine() <= wanted && wanted < f.RightMemo()->TopLine() + f.RightMemo()->VisibleLineCount());
    QCOMPARE(f.LeftMemo()->TopLine(), f.RightMemo()->TopLine());
    // The box moved with the click to match the new top line.
    QCOMPARE(f.OverviewBox()->Top(), Overview::BoxTop(f.RightMemo()->TopLine(), Overview::Scale(f.OverviewRectangle()->height(), n)));
    // A new text: the old count and marks describe nothing on screen any more.
    const QString small = fDir.filePath(QStringLiteral("small.txt"));
    writeAll(small, "a\nb\nc\n");
    fChooser->answers = {small};
    QTest::mouseClick(f.RightLoadFileButton(), Qt::LeftButton);
    // A load clears the old status.
    QCOMPARE(f.StatusLabel()->text(), QStringLiteral("---"));
    // The old strip is dropped, since its marks describe a text no longer shown.
    QVERIFY(f.OverviewRectangle()->Image().isNull());
    // The box is sized again for the new three-line text and goes back to the top.
    QCOMPARE(f.OverviewBox()->BoxHeight(), expectedBoxHeight(f));
    QCOMPARE(f.OverviewBox()->Top(), 0.0f);
}

// A load into one pane after a pass leaves no filler, hidden line or mark
// in the other: both show their texts as they are, until the next pass.
void TstMainForm::loadIntoOnePaneDropsTheAlignment()
{
    const QString left = fDir.filePath(QStringLiteral("align-left.txt"));
    const QString right = fDir.filePath(QStringLiteral("align-right.txt"));
    const QString other = fDir.filePath(QStringLiteral("align-other.txt"));
    // The left empty line is hidden by the pass and the right gets changes, fillers and marks.
    writeAll(left, "a\n\nb\nc\n");
    writeAll(right, "a\nx\n\n\nc\n");
    writeAll(other, "new\n");
    fForm->LoadFile(TSide::Left, left);
    fForm->LoadFile(TSide::Right, right);
    fForm->CompareButtonClick();
    QVERIFY(fForm->StatusLabel()->text().startsWith(QStringLiteral("Changes=")));
    // Loading into the left pane undoes the pass's work in the right pane.
    fForm->LoadFile(TSide::Left, other);
    const TLines &r = fForm->RightMemo()->Lines();
    // The right text as it was loaded, with its empty lines shown again.
    QCOMPARE(allLines(r), (QStringList{"a", "x", "", "", "c"}));
    QCOMPARE(markString(r), QStringLiteral("....."));
    QCOMPARE(fForm->StatusLabel()->text(), QStringLiteral("---"));
    // The same the other way round: the left pane loses its fillers.
    fForm->LoadFile(TSide::Left, left);
    // A fresh pass before the mirrored check, so the left pane has fillers again.
    fForm->CompareButtonClick();
    fForm->LoadFile(TSide::Right, other);
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()), (QStringList{"a", "", "b", "c"}));
}

// A pass lays out the rows anew (empty lines hidden, fillers put in): the
// view keeps the same text line at its top and each caret its line, and the
// undo history goes on past it.
void TstMainForm::passKeepsTheViewOnItsLines()
{
    QByteArray left, right;
    for (int i = 1; i <= 2000; ++i) {
        // Every seventh line is empty, so the pass hides many rows.
        const QByteArray line = i % 7 == 0 ? QByteArray("\n") : "line " + QByteArray::number(i) + "\n";
        left += line;
        right += i == 300 ? QByteArray() : line;  // a filler on the right above the view
    }
    const QString leftPath = fDir.filePath(QStringLiteral("view-left.txt"));
    const QString rightPath = fDir.filePath(QStringLiteral("view-right.txt"));
    writeAll(leftPath, left);
    writeAll(rightPath, right);
    fForm->LoadFile(TSide::Left, leftPath);
    fForm->LoadFile(TSide::Right, rightPath);
    TTextPane *pane = fForm->RightMemo();
    pane->SetTopLine(603);  // line 604 of the right text
    pane->SetCaretPos({609, 2});
    // Typed at column 2, this makes "lixyne 611" and leaves the caret at column 4.
    pane->InsertTyped(QStringLiteral("xy"));
    QCOMPARE(pane->Lines().LineNumber(pane->TopLine()), 604);
    // Two passes in a row, both keeping the same view and caret line.
    for (int pass = 0; pass < 2; ++pass) {
        fForm->CompareButtonClick();
        QVERIFY(fForm->StatusLabel()->text().startsWith(QStringLiteral("Changes=")));
        QCOMPARE(pane->Lines().LineNumber(pane->TopLine()), 604);
        QCOMPARE(pane->Lines().LineNumber(pane->CaretPos().line), 610);
        QCOMPARE(pane->CaretPos().col, 4);
        QCOMPARE(fForm->LeftMemo()->TopLine(), pane->TopLine());
    }
    // The history goes on past both passes: one undo takes the typing back
    // on the rows it was typed on (both panes' rows as before the passes),
    // and one redo brings it and both passes' rows again.
    const QString status = fForm->StatusLabel()->text();
    const TLines &l = fForm->LeftMemo()->Lines();
    const int rows = l.Count();
    QCOMPARE(pane->UndoStack().count(), 2);  // the typing, and both passes as one step
    QVERIFY(pane->CanUndo());
    pane->Undo();
    // The undo also took back the passes' rows: 1999 lines, the 2000 without the one that is
    // missing on the right.
    QCOMPARE(pane->Lines().Count(), 1999);
    // The left pane is back to its 2000 lines as well.
    QCOMPARE(l.Count(), 2000);
    QCOMPARE(pane->Lines().Get(609), QStringLiteral("line 611"));
    // The caret goes back to where the typing began.
    QCOMPARE(pane->CaretPos(), (TTextPos{609, 2}));
    // Undoing the only edit leaves the text unmodified.
    QVERIFY(!pane->IsModified());
    QVERIFY(!pane->CanUndo());
    // The status resets along with the rows.
    QCOMPARE(fForm->StatusLabel()->text(), QStringLiteral("---"));
    pane->Redo();
    QVERIFY(!pane->CanRedo());
    QVERIFY(pane->IsModified());
    QCOMPARE(fForm->StatusLabel()->text(), status);
    QCOMPARE(l.Count(), rows);
    QCOMPARE(pane->Lines().Count(), rows);
    QCOMPARE(pane->Lines().Get(pane->Lines().RowOfLine(610)), QStringLiteral("lixyne 611"));
    QCOMPARE(pane->Lines().LineNumber(pane->TopLine()), 604);
}

// A pass over many rows makes its rows on other threads: the history goes
// on past it the same way, and back to those rows again.
void TstMainForm::historyGoesOnPastALargePass()
{
    QByteArray left, right;
    for (int i = 1; i <= 60000; ++i) {
        left += "line " + QByteArray::number(i) + "\n";
        // Every thousandth line becomes two empty lines: 60 such places, so the right text has
        // 60060 lines.
        right += i % 1000 == 0 ? QByteArray("\n\n") : "line " + QByteArray::number(i) + "\n";
    }
    const QString leftPath = fDir.filePath(QStringLiteral("large-left.txt"));
    const QString rightPath = fDir.filePath(QStringLiteral("large-right.txt"));
    writeAll(leftPath, left);
    writeAll(rightPath, right);
    fForm->LoadFile(TSide::Left, leftPath);
    fForm->LoadFile(TSide::Right, rightPath);
    TTextPane *pane = fForm->RightMemo();
    pane->SetCaretPos({4, 0});
    pane->InsertTyped(QStringLiteral("new "));
    fForm->CompareButtonClick();
    const QString status = fForm->StatusLabel()->text();
    // The 60 replaced lines plus the edited line add up to the 61.
    QCOMPARE(status, QStringLiteral("Changes=61"));
    const TLines &l = fForm->LeftMemo()->Lines();
    const int rows = pane->Lines().Count();
    QCOMPARE(l.Count(), rows);
    pane->Undo();
    QCOMPARE(pane->Lines().Count(), 60060);  // the right text's lines, as loaded
    QCOMPARE(pane->Lines().Get(4), QStringLiteral("line 5"));
    QCOMPARE(l.Count(), 60000);
    QVERIFY(!pane->IsModified());
    pane->Redo();
    QCOMPARE(fForm->StatusLabel()->text(), status);
    // Redo brings back both the edit and the pass's rows, in both panes.
    QCOMPARE(pane->Lines().Count(), rows);
    QCOMPARE(l.Count(), rows);
    QCOMPARE(pane->Lines().Get(4), QStringLiteral("new line 5"));
    const QString saved = fDir.filePath(QStringLiteral("large-saved.txt"));
    // SaveRight writes the right text itself, without the pass's fillers and with its empty lines.
    fForm->Session().SaveRight(saved);
    // The file equals the loaded right text with just the typed change.
    QCOMPARE(readAll(saved), right.replace("line 5\n", "new line 5\n"));
}

// A left load after a pass: the right pane stays on its line and caret.
void TstMainForm::leftLoadKeepsTheRightView()
{
    QByteArray left, right;
    for (int i = 1; i <= 2000; ++i) {
        left += "line " + QByteArray::number(i) + "\n";
        // Every hundredth line differs on the right.
        right += (i % 100 == 0 ? "changed " : "line ") + QByteArray::number(i) + "\n";
    }
    const QString leftPath = fDir.filePath(QStringLiteral("keep-left.txt"));
    const QString rightPath = fDir.filePath(QStringLiteral("keep-right.txt"));
    const QString otherPath = fDir.filePath(QStringLiteral("keep-other.txt"));
    writeAll(leftPath, left);
    writeAll(rightPath, right);
    writeAll(otherPath, "other\n");
    fForm->LoadFile(TSide::Left, leftPath);
    fForm->LoadFile(TSide::Right, rightPath);
    fForm->CompareButtonClick();
    TTextPane *pane = fForm->RightMemo();
    pane->SetTopLine(500);
    // Caret at row 520, column 3; typing "xy" moves it to column 5.
    pane->SetCaretPos({520, 3});
    pane->InsertTyped(QStringLiteral("xy"));
    // Loading the left pane drops the alignment on the right as well.
    fForm->LoadFile(TSide::Left, otherPath);
    QCOMPARE(pane->TopLine(), 500);
    QCOMPARE(pane->CaretPos(), (TTextPos{520, 5}));
    // No marks are left on the right pane's 2000 lines.
    QCOMPARE(markString(pane->Lines()), QString(2000, u'.'));
}

void TstMainForm::emptyPaneStaysEmptyWhenTheOtherScrolls()
{
    // Only the left text is loaded: scrolling it gives the right pane no
    // line, so a scan still says that the right text is missing.
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    fForm->LeftMemo()->Lines().SetText(text);
    fForm->LeftMemo()->setFocus();
    // Two page-downs scroll the left pane, which makes the right pane follow.
    QTest::keyClick(fForm->LeftMemo(), Qt::Key_PageDown);
    QTest::keyClick(fForm->LeftMemo(), Qt::Key_PageDown);
    QVERIFY(fForm->LeftMemo()->TopLine() > 0);
    QCOMPARE(fForm->RightMemo()->Lines().Count(), 0);
    fForm->CompareButtonClick();
    // The right pane still counts as empty, so the scan reports it.
    QCOMPARE(fForm->StatusLabel()->text(), QStringLiteral("No Text in Right Editor"));
}

void TstMainForm::handlerErrorsStayInHandler()
{
    // The error of a load is shown by the handler itself: nothing unwinds
    // out of the signal into the code that emitted it.
    fChooser->answers = {fDir.filePath(QStringLiteral("not-there.txt"))};
    bool escaped = false;
    try {
        // Emitting clicked calls the connected slot directly, so any exception would reach this
        // try.
        emit fForm->RightLoadFileButton()->clicked();
    } catch (...) {
        escaped = true;
    }
    // The error was shown through the presenter, not thrown.
    QVERIFY(!escaped);
    QCOMPARE(fErrors.size(), 1);
    QVERIFY(fErrors[0].contains(QStringLiteral("not-there.txt")));
}

void TstMainForm::windowMenuRouting()
{
    const QList<QAction *> items = fForm->WindowMenu()->Menu()->actions();
    // Seven entries: two separators, About, Help and the three comparison options.
    QCOMPARE(items.size(), 7);
    QVERIFY(items[0]->isSeparator());
    QCOMPARE(items[1]->text(), QStringLiteral("About..."));
    QCOMPARE(items[2]->text(), QStringLiteral("Help\tF1"));
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4]->text(), QStringLiteral("Ignore case"));
    QCOMPARE(items[5]->text(), QStringLiteral("Ignore spaces and tabs"));
    QCOMPARE(items[6]->text(), QStringLiteral("Ignore empty lines"));

    // Commands arrive as key presses of code n + 9999; 11024..11033 are the
    // window's own and are not passed on; other keys are. ("Help" opens a
    // page that is there.)
    QStringList opened;
    // Records paths instead of opening them.
    Shell::SetOpener([&opened](const QString &path) {
        opened << path;
        return true;
    });
    // The trailing slash is kept, so the help page is found under this directory.
    UserFiles::UserFilesDir = fDir.path() + u'/';
    QDir(fDir.path()).mkpath(QStringLiteral("help"));
    // The help page has to exist for Help to open it.
    writeAll(fDir.filePath(QStringLiteral("help/Parlune.htm")), "<html></html>");
    QSignalSpy passed(fForm, &TMainForm::KeyPassedOn);
    // Commands 1025 to 1034 map to codes 11024 to 11033, none of which is passed on.
    for (int command = 1025; command <= 1034; ++command)
        fForm->WindowMenu()->Choose(command);
    QCOMPARE(passed.count(), 0);
    // 1035 + 9999 = 11034, which lies outside the window's own range and is passed on.
    fForm->WindowMenu()->Choose(1035);
    QCOMPARE(passed.count(), 1);
    QCOMPARE(passed.takeFirst().at(0).toInt(), 11034);
    // A plain letter key sent to the window emits no KeyPassedOn.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(fForm, &plain);
    QCOMPARE(passed.count(), 1);
    // Exactly one of the chosen commands opened a path through the opener.
    QCOMPARE(opened.size(), 1);
    // An empty opener is set back, so later tests do not record into this test's list.
    Shell::SetOpener({});
}

void TstMainForm::windowMenuReach_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right click on a header: at the pointer") << "click" << true;
    QTest::newRow("Shift+F10 on a button") << "shift-f10" << true;
    QTest::newRow("Menu key on a button") << "menu" << true;
    QTest::newRow("Shift+F10 in a pane: the pane's context menu") << "shift-f10 pane" << false;
}

void TstMainForm::windowMenuReach()
{
    QFETCH(QString, how);
    QFETCH(bool, opens);
    TMainForm &f = *fForm;
    QMenu *menu = f.WindowMenu()->Menu();
    // Key presses and popups need the window to be active.
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QWidget *target = how.endsWith(QStringLiteral("pane")) ? static_cast<QWidget *>(f.RightMemo()) : f.CompareButton();
    target->setFocus();
    const QPoint click(20, 30);  // room for the menu to the right, so it opens at the pointer
    if (how == QStringLiteral("click")) {
        // A right click on Rectangle2, sent as a mouse context-menu event with its global
        // position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, click, f.Rectangle2()->mapToGlobal(click));
        QApplication::sendEvent(f.Rectangle2(), &event);
    } else {
        // In a pane the key opens the pane's own context menu (modal): it is
        // looked at and closed once it is up.
        QString paneMenu;
        if (target == f.RightMemo())
            QTimer::singleShot(0, this, [&] {
                if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    for (const QAction *a : popup->actions())
                        paneMenu += a->text() + u'|';
                    popup->close();
                }
            });
        const bool shiftF10 = how.startsWith(QStringLiteral("shift-f10"));
        // Shift+F10 or the Menu key, sent to the focused widget.
        QTest::keyClick(target, shiftF10 ? Qt::Key_F10 : Qt::Key_Menu, shiftF10 ? Qt::ShiftModifier : Qt::NoModifier);
        if (target == f.RightMemo())
            QVERIFY2(paneMenu.contains(QStringLiteral("Undo")), qPrintable(paneMenu));
    }
    // The window menu opens from a header or a button, but not from a pane.
    QCOMPARE(menu->isVisible(), opens);
    if (how == QStringLiteral("click"))
        QCOMPARE(menu->pos(), f.Rectangle2()->mapToGlobal(click));
    // Hidden again, so the next row starts with the menu closed.
    menu->hide();
}

void TstMainForm::dialogTexts()
{
    // The open dialog's filter, as pairs and in the toolkit's form ("*.*"
    // must match names without a dot too), and the file label.
    QCOMPARE(OpenFilter(QStringLiteral("*.*"), QStringLiteral(".*")),
             QStringLiteral("*.* Files (*.*)|*.*|All Files (*.*)|*.*"));
    QCOMPARE(OpenFilter(QStringLiteral("Text"), QStringLiteral(".txt")),
             QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"));
    // The toolkit form joins the descriptions with ";;" and turns "*.*" into "*", so names without
    // a dot match too.
    QCOMPARE(ToolkitFilter(QStringLiteral("*.* Files (*.*)|*.*|All Files (*.*)|*.*")),
             QStringLiteral("*.* Files (*);;All Files (*)"));
    // The patterns are dropped, leaving only the descriptions.
    QCOMPARE(ToolkitFilter(QStringLiteral("Text Files (*.txt)|*.txt")), QStringLiteral("Text Files (*.txt)"));
    QCOMPARE(FileLabelText(QStringLiteral("/data/a.txt")), QStringLiteral("File: / data/ a.txt"));
    QCOMPARE(FileLabelText(QStringLiteral("From Quorvel Editor")), QStringLiteral("File: From Quorvel Editor"));
    // An empty path still gives the "File: " prefix.
    QCOMPARE(FileLabelText(QString()), QStringLiteral("File: "));
    // Where a file dialog starts: the current file's folder, else the last one.
    QCOMPARE(DialogStartFolder(fDir.filePath(QStringLiteral("a.txt")), QStringLiteral("/last")), fDir.path());
    QCOMPARE(DialogStartFolder(QString(), QStringLiteral("/last")), QStringLiteral("/last"));
    // The file's folder does not exist, so the last folder is used.
    QCOMPARE(DialogStartFolder(QStringLiteral("/no/such/folder/a.txt"), QStringLiteral("/last")), QStringLiteral("/last"));
}

int main(int argc, char **argv)
{
    // Constructed before anything else, which makes the cast of qApp in init valid.
    TParluneApp app(argc, argv);
    TstMainForm test;
    // Runs every private slot of the test object, passing on the command-line options for
    // selecting tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
