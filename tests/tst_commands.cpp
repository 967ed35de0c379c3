/*
 * Qt Test suite that drives the main window's commands: the F1 help keys, the Window menu's Help
 * and About entries, the Find dialog, the F3 find-again keys, and the help page's key table. init
 * installs a recording shell opener, points the user-files folder at a temporary directory and
 * shows a fresh TMainForm; cleanup deletes that form, so each test function starts from a new
 * window. Modal dialogs are handled by a whenModal callback that is registered before the command
 * that opens the dialog. The callback inspects or drives the dialog and then closes it, which lets
 * the blocking command return so the test can check the results. Data-driven tests pair a _data
 * function with QFETCH columns.
 */
#include "dialogs/AboutBox.h"
#include "app/FindDialog.h"
#include "app/MainForm.h"
#include "dialogs/MessageDialog.h"
#include "app/ParluneApp.h"
#include "platform/ShellOpener.h"
#include "panes/TextPane.h"
#include "platform/UserFiles.h"
#include "app/WindowMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QShortcut>
#include <QtTest>

#include "ModalTestUtil.h"

// Registers TTextPos with the meta-type system so that wrapAfterNotFoundGoesOn_data can use it as
// a column type and QFETCH can read it back.
Q_DECLARE_METATYPE(TTextPos)

class TstCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpKeys_data();
    void helpKeys();
    void windowMenuHelp_data();
    void windowMenuHelp();
    void windowMenuAbout();
    void otherCommandsDoNothing();
    void findDialogOpensWithItsControlsAndDefaults();
    void findDialogSearchesTheRightPane();
    void findDialogKeepsStateAndHistory();
    void findDialogNoCompletionWrapNotFound();
    void wrapAfterNotFoundGoesOn_data();
    void wrapAfterNotFoundGoesOn();
    void findAgainKeys();
    void findAgainCanBeStopped();
    void closeIfFound_data();
    void closeIfFound();
    void costlySearchCanBeStopped_data();
    void costlySearchCanBeStopped();
    void helpPageListsEveryKey();

private:
    QString helpPage(bool present);
    // Window under test, created in init and deleted in cleanup, so find state and history do not
    // carry over between test functions.
    TMainForm *fForm = nullptr;
    // Every path handed to the shell opener, in call order; tests compare it with a one-element
    // list or an empty one.
    QStringList fOpened;
    bool fOpenerWorks = true;  // false: the desktop has no program for the page
    // Lives as long as the test object, so files written by helpPage persist across rows and test
    // functions until helpPage creates or removes them again.
    QTemporaryDir fDir;
};

// Runs before each test function and each data row.
void TstCommands::init()
{
    // Cleared so that comparisons see only this test's opener calls; fOpenerWorks is reset because
    // windowMenuHelp changes it.
    fOpened.clear();
    fOpenerWorks = true;
    // Replaces the desktop opener with a lambda that records the path and reports success or
    // failure according to fOpenerWorks.
    Shell::SetOpener([this](const QString &path) {
        fOpened << path;
        return fOpenerWorks;
    });
    // Points the user-files folder at the temporary directory, the same folder in which helpPage
    // places help/Parlune.htm, so the form looks for its help page there.
    UserFiles::UserFilesDir = fDir.path() + u'/';
    fForm = new TMainForm;
    fForm->show();
    // Waiting for exposure lets later key events reach a visible window; a failure here fails the
    // current test function.
    QVERIFY(QTest::qWaitForWindowExposed(fForm));
}

void TstCommands::cleanup()
{
    // Deleting the form resets everything the form holds, including the find state.
    delete fForm;
    fForm = nullptr;
}

void TstCommands::helpKeys_data()
{
    // The modifiers are stored as an int and turned back into Qt::KeyboardModifiers in helpKeys.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pagePresent");
    QTest::newRow("F1, page present") << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F1, page present") << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+F1, page present") << int(Qt::ControlModifier) << true;
    QTest::newRow("F1, page missing") << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+F1, page missing") << int(Qt::ControlModifier) << false;
}

// The help page in the test's user-files folder, there or not.
QString TstCommands::helpPage(bool present)
{
    // fDir.filePath joins the relative path onto the temporary directory, giving the exact string
    // the tests compare with the opener's argument and the message body.
    const QString page = fDir.filePath(QStringLiteral("help/Parlune.htm"));
    // The help folder is created in both cases, so only the page file's existence differs between
    // rows.
    QDir(fDir.path()).mkpath(QStringLiteral("help"));
    if (present) {
        QFile f(page);
        // Opening for writing creates an empty file; the page's content does not matter here, only
        // that it exists.
        f.open(QIODevice::WriteOnly);
    } else {
        // Removes any page left behind by an earlier row, since fDir survives between rows.
        QFile::remove(page);
    }
    return page;
}

void TstCommands::helpKeys()
{
    QFETCH(int, modifiers);
    QFETCH(bool, pagePresent);
    const QString page = helpPage(pagePresent);
    QString title, body;
    if (!pagePresent) {
        // The callback is registered only when the page is missing, because that is the only case
        // in which a message dialog is expected.
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<TMy *>(w);
            QVERIFY(dialog);
            title = dialog->TitleLabel()->text();
            body = dialog->BodyLabel()->text();
            QVERIFY(dialog->styleSheet().isEmpty());  // the built-in look
            // Dismissing the message ends its modal loop so that keyRelease below can return.
            dialog->Button3()->click();
        });
    }
    fForm->LeftMemo()->setFocus();
    // F1 goes to the focused left pane as a key release rather than a press; every modifier row
    // expects the same outcome.
    QTest::keyRelease(fForm->LeftMemo(), Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
    if (pagePresent) {
        // Exactly one open request, naming the page's full path.
        QCOMPARE(fOpened, QStringList{page});
    } else {
        QCOMPARE(fOpened, QStringList{});
        QCOMPARE(title, QStringLiteral("Can't Find Help File"));
        // The message body is the full path of the missing page.
        QCOMPARE(body, page);
    }
}

void TstCommands::windowMenuHelp_data()
{
    QTest::addColumn<bool>("pagePresent");
    QTest::addColumn<bool>("openerWorks");
    // An empty title also means no whenModal callback is registered, so shownTitle stays empty and
    // the comparison still holds.
    QTest::addColumn<QString>("title");  // of the message shown; "" for none
    QTest::newRow("opens the HTML help page") << true << true << "";
    QTest::newRow("page missing: said so") << false << true << "Can't Find Help File";
    QTest::newRow("no program opens it: said so") << true << false << "Can't Open Help File";
}

void TstCommands::windowMenuHelp()
{
    QFETCH(bool, pagePresent);
    QFETCH(bool, openerWorks);
    QFETCH(QString, title);
    const QString page = helpPage(pagePresent);
    fOpenerWorks = openerWorks;
    QString shownTitle, shownBody;
    if (!title.isEmpty()) {
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<TMy *>(w);
            QVERIFY(dialog);
            shownTitle = dialog->TitleLabel()->text();
            shownBody = dialog->BodyLabel()->text();
            dialog->Button3()->click();
        });
    }
    // Selects the Help entry by its position in the Window menu, so reordering that menu changes
    // which entry this test triggers.
    fForm->WindowMenu()->Menu()->actions().at(2)->trigger();
    // The opener is called only when the page exists; when it reports failure, the call is still
    // recorded.
    QCOMPARE(fOpened, pagePresent ? QStringList{page} : QStringList{});
    QCOMPARE(shownTitle, title);
    if (!title.isEmpty())
        QVERIFY2(shownBody.contains(page), qPrintable(shownBody));  // the message names the file
}

void TstCommands::windowMenuAbout()
{
    // The about box lives on the stack for this test only and is handed to the form, which shows
    // this box instead of making its own.
    TAboutBox about(fForm, QCoreApplication::applicationFilePath());
    fForm->SetAboutBox(&about);
    bool shown = false;
    whenModal([&](QWidget *w) {
        // Checks that the modal widget is this very box and that its animation is running while
        // the box is shown.
        shown = w == &about && about.Animating();
        about.CloseButton()->click();
    });
    fForm->WindowMenu()->Menu()->actions().at(1)->trigger();  // "About..." = key 11024
    QVERIFY(shown);
    // Closing the box must also stop its animation.
    QVERIFY(!about.Animating());
}

void TstCommands::otherCommandsDoNothing()
{
    QSignalSpy passed(fForm, &TMainForm::KeyPassedOn);
    // Each command number in this range goes through Choose; none may open a file, pass a key on,
    // or leave a modal widget open.
    for (int command = 1027; command <= 1034; ++command)
        fForm->WindowMenu()->Choose(command);
    QCOMPARE(fOpened, QStringList{});
    QCOMPARE(passed.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TstCommands::findDialogOpensWithItsControlsAndDefaults()
{
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<TFindDialog *>(w);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Find"));
        // The dialog opens at a fixed 445 by 180 size.
        QCOMPARE(d->size(), QSize(445, 180));
        QCOMPARE(d->FindWhat()->currentText(), QString());
        for (QCheckBox *box : {d->CaseSensitive(), d->Expression(), d->CloseIfFound(), d->WholeWord(), d->Wrap()})
            QVERIFY(!box->isChecked());
        QCOMPARE(d->CaseSensitive()->text(), QStringLiteral("Case sensitive"));
        QCOMPARE(d->Expression()->text(), QStringLiteral("Expression"));
        QCOMPARE(d->CloseIfFound()->text(), QStringLiteral("Close if Found"));
        QCOMPARE(d->WholeWord()->text(), QStringLiteral("Whole word Only"));
        QCOMPARE(d->Wrap()->text(), QStringLiteral("Wrap at the end of file"));
        QVERIFY(d->Down()->isChecked());
        QVERIFY(d->FindButton()->isDefault());
        // Find and Previous stay disabled while the search text is empty; typing "x" below enables
        // both.
        QVERIFY(!d->FindButton()->isEnabled());
        QVERIFY(!d->PreviousButton()->isEnabled());
        QVERIFY(d->CloseButton()->isEnabled());
        d->FindWhat()->setEditText(QStringLiteral("x"));
        QVERIFY(d->FindButton()->isEnabled());
        QVERIFY(d->PreviousButton()->isEnabled());
        d->CloseButton()->click();
    });
    // Ctrl+F opens the dialog; once the callback closes it, no modal widget may remain.
    QTest::keyClick(fForm, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!QApplication::activeModalWidget());
}

void TstCommands::findDialogSearchesTheRightPane()
{
    fForm->LeftMemo()->Lines().SetText(u"abc in the left pane");
    fForm->RightMemo()->Lines().SetText(u"first\nABC here\nlast abc");
    fForm->RightMemo()->SetCaretPos({2, 8});
    // Focus is on the left pane, yet the searches below land in the right pane and leave the left
    // pane unselected.
    fForm->LeftMemo()->setFocus();
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->setEditText(QStringLiteral("abc"));
        d->FindClick();  // down from the end: nothing, selection removed
        QVERIFY(!fForm->RightMemo()->HasSelection());
        d->PreviousClick();
        // Previous finds the "abc" that starts at column 5 of "last abc", and the caret is placed
        // at the start of that hit.
        QCOMPARE(fForm->RightMemo()->CaretPos(), (TTextPos{2, 5}));
        d->PreviousClick();  // without case sensitivity ABC matches
        QCOMPARE(fForm->RightMemo()->CaretPos(), (TTextPos{1, 0}));
        d->CaseSensitive()->setChecked(true);
        d->Up()->setChecked(true);
        d->FindClick();
        // From the caret at {1, 0}, a case-sensitive upward search only has "first" above it, so
        // it finds nothing and clears the selection.
        QVERIFY(!fForm->RightMemo()->HasSelection());
        d->CloseButton()->click();
    });
    fForm->Action1()->trigger();
    QVERIFY(!fForm->LeftMemo()->HasSelection());
}

void TstCommands::findDialogKeepsStateAndHistory()
{
    fForm->RightMemo()->Lines().SetText(u"one two one");
    // Round 0 sets the options; rounds 1 and 2 check that reopening the dialog restores the text
    // "one", Whole word and Up.
    for (int round = 0; round < 3; ++round) {
        whenModal([&, round](QWidget *w) {
            auto *d = static_cast<TFindDialog *>(w);
            if (round > 0) {
                QCOMPARE(d->FindWhat()->currentText(), QStringLiteral("one"));
                QVERIFY(d->WholeWord()->isChecked());
                QVERIFY(d->Up()->isChecked());
            }
            d->FindWhat()->setEditText(QStringLiteral("one"));
            d->WholeWord()->setChecked(true);
            d->Up()->setChecked(true);
            d->CloseButton()->click();
        });
        fForm->Action1Execute();
    }
    // Three searches for the same text leave a single history entry.
    QCOMPARE(fForm->FindState().history, QStringList{"one"});
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        QCOMPARE(d->FindWhat()->count(), 1);
        d->FindWhat()->setEditText(QStringLiteral("two"));
        // The dialog is rejected rather than closed, yet "two" still joins the history, after the
        // older entry.
        d->reject();
    });
    fForm->Action1Execute();
    QCOMPARE(fForm->FindState().history, (QStringList{"one", "two"}));
}

void TstCommands::findDialogNoCompletionWrapNotFound()
{
    // The history is seeded with a longer word beginning with "insert", so any completion of the
    // typed text would show up.
    fForm->FindState().history = {QStringLiteral("insertedp")};
    fForm->RightMemo()->Lines().SetText(u"insert here\nand insert there");
    // Column 12 of "and insert there" lies after its last "insert", which starts at column 4.
    fForm->RightMemo()->SetCaretPos({1, 12});
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->clearEditText();
        // Typing key by key gives a completer a chance to act, unlike setting the text at once.
        QTest::keyClicks(d->FindWhat()->lineEdit(), QStringLiteral("insert"));
        QCOMPARE(d->FindWhat()->currentText(), QStringLiteral("insert"));  // not completed from the history
        QVERIFY(!d->NotFound()->isVisible());
        d->FindClick();  // nothing after the caret, no wrap
        QVERIFY(d->NotFound()->isVisible());
        d->Wrap()->setChecked(true);
        d->FindClick();
        QVERIFY(!d->NotFound()->isVisible());
        // With Wrap on, the search restarts from the top and finds "insert" at {0, 0}.
        QCOMPARE(fForm->RightMemo()->CaretPos(), (TTextPos{0, 0}));
        d->CloseButton()->click();
    });
    fForm->Action1Execute();
}

void TstCommands::wrapAfterNotFoundGoesOn_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<TTextPos>("caret");  // where the search starts
    QTest::addColumn<TTextPos>("wrapped");  // the hit the wrapped search finds
    // In "a x\nb\nc x", x sits at {0, 2} and {2, 2}. Going down from {0, 0}, the hits are {0, 2}
    // and {2, 2}, then "not found", and the wrapped search finds {0, 2} again from the top.
    QTest::newRow("down") << false << TTextPos{0, 0} << TTextPos{0, 2};
    // Going up from {2, 3}, the hits are {2, 2} and then {0, 2}, and the wrapped search restarts
    // from the bottom at {2, 2}.
    QTest::newRow("up") << true << TTextPos{2, 3} << TTextPos{2, 2};
}

void TstCommands::wrapAfterNotFoundGoesOn()
{
    // After the last hit and a "Not found", turning Wrap on goes on from
    // the other end instead of selecting the last hit again.
    QFETCH(bool, up);
    QFETCH(TTextPos, caret);
    QFETCH(TTextPos, wrapped);
    fForm->RightMemo()->Lines().SetText(u"a x\nb\nc x");
    fForm->RightMemo()->SetCaretPos(caret);
    QList<TTextPos> hits;
    bool notFound = false;
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->setEditText(QStringLiteral("x"));
        (up ? d->Up() : d->Down())->setChecked(true);
        for (int i = 0; i < 2; ++i) {
            d->FindClick();
            hits << fForm->RightMemo()->CaretPos();
        }
        d->FindClick();
        notFound = d->NotFound()->isVisible();
        d->Wrap()->setChecked(true);
        d->FindClick();
        hits << fForm->RightMemo()->CaretPos();
        d->CloseButton()->click();
    });
    fForm->Action1Execute();
    QVERIFY(notFound);
    const QList<TTextPos> expected = up ? QList<TTextPos>{{2, 2}, {0, 2}, wrapped} : QList<TTextPos>{{0, 2}, {2, 2}, wrapped};
    QCOMPARE(hits, expected);
    // The hit found after wrapping is left selected.
    QVERIFY(fForm->RightMemo()->HasSelection());
}

void TstCommands::findAgainKeys()
{
    QString text;
    for (int i = 0; i < 600; ++i)
        text += (i == 300 || i == 450 ? QStringLiteral("the Target %1\n") : QStringLiteral("row %1\n")).arg(i);
    fForm->LeftMemo()->Lines().SetText(text);
    fForm->RightMemo()->Lines().SetText(text);
    TTextPane *pane = fForm->RightMemo();
    fForm->LeftMemo()->setFocus();

    // Nothing searched for yet: F3 opens the dialog, which searches.
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->setEditText(QStringLiteral("target"));
        d->FindClick();
        d->CloseButton()->click();
    });
    // With no search done yet, F3 opens the dialog, and the callback's Find places the caret on
    // the first hit.
    QTest::keyClick(fForm, Qt::Key_F3);
    QCOMPARE(pane->CaretPos(), (TTextPos{300, 4}));
    fForm->activateWindow();  // back from the dialog, so that the window takes its keys
    QVERIFY(QTest::qWaitForWindowActive(fForm));

    // A hit out of view stands in the middle of the pane, not on its last row.
    const auto centred = [pane](int line) {
        // For example, with TopLine 281 and 40 visible lines the middle is row 301, and row 300 is
        // within one line of it, so it counts as centred.
        const int middle = pane->TopLine() + pane->VisibleLineCount() / 2;
        return qAbs(line - middle) <= 1;
    };
    QVERIFY2(centred(300), qPrintable(QString::number(pane->TopLine())));
    // The left pane scrolls along with the right pane to the same top line.
    QCOMPARE(fForm->LeftMemo()->TopLine(), pane->TopLine());

    QTest::keyClick(fForm, Qt::Key_F3);
    QCOMPARE(pane->CaretPos(), (TTextPos{450, 4}));
    QCOMPARE(pane->SelectedText(), QStringLiteral("Target"));
    QVERIFY(centred(450));
    QVERIFY(!QApplication::activeModalWidget());

    // No wrap in the dialog's options: nothing after the last hit, said in
    // the status bar; Shift+F3 goes back.
    QTest::keyClick(fForm, Qt::Key_F3);
    // Without Wrap, F3 after the last hit shows the kNotFound text in the status bar.
    QCOMPARE(fForm->StatusBar1()->currentMessage(), TFindDialog::kNotFound);
    QTest::keyClick(fForm, Qt::Key_F3, Qt::ShiftModifier);
    // The first Shift+F3 lands on the row-450 hit again, and the second one goes up to row 300.
    QCOMPARE(pane->CaretPos(), (TTextPos{450, 4}));
    QTest::keyClick(fForm, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(pane->CaretPos(), (TTextPos{300, 4}));

    // The dialog's options hold: case sensitive, "target" is nowhere.
    fForm->FindState().caseSensitive = true;
    fForm->StatusBar1()->clearMessage();
    QTest::keyClick(fForm, Qt::Key_F3);
    QCOMPARE(fForm->StatusBar1()->currentMessage(), TFindDialog::kNotFound);
    QVERIFY(!pane->HasSelection());
}

void TstCommands::findAgainCanBeStopped()
{
    // The expression of costlySearchCanBeStopped, again by F3: Escape stops
    // it, the status bar says so, and F3 pressed meanwhile starts no second
    // search.
    TLines &r = fForm->RightMemo()->Lines();
    r.BeginUpdate();
    for (int i = 0; i < 3000; ++i)
        r.Add(QString(30, u'a') + u'b');
    r.EndUpdate();
    fForm->FindState().text = QStringLiteral("(a+)+$");
    fForm->FindState().expression = true;
    QString during;
    // The timer fires while the first search is still running, so the event loop is being served
    // during that search. The status bar is read after the extra F3, and then Escape stops the
    // search.
    QTimer::singleShot(100, fForm, [&] {
        QTest::keyClick(fForm, Qt::Key_F3);
        during = fForm->StatusBar1()->currentMessage();
        QTest::keyClick(fForm, Qt::Key_Escape);
    });
    // Returns only after the search has ended, which here happens through the timer's Escape.
    QTest::keyClick(fForm, Qt::Key_F3);
    // Nothing was in the status bar when the second F3 arrived.
    QCOMPARE(during, QString());
    QCOMPARE(fForm->StatusBar1()->currentMessage(), TFindDialog::kStopped);
    QVERIFY(!fForm->RightMemo()->HasSelection());
}

void TstCommands::closeIfFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("closes");
    // The caret starts at the end of "one two" and the dialog searches upward. Both "found" and
    // "not found" are expected to close the dialog when Close if Found is set, while Previous
    // leaves it open.
    QTest::newRow("found") << "two" << false << true;
    QTest::newRow("not found") << "zzz" << false << true;
    QTest::newRow("Previous never closes") << "one" << true << false;
}

void TstCommands::closeIfFound()
{
    QFETCH(QString, text);
    QFETCH(bool, previous);
    QFETCH(bool, closes);
    fForm->RightMemo()->Lines().SetText(u"one two");
    fForm->RightMemo()->SetCaretPos({0, 7});
    bool stillOpen = false;
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->setEditText(text);
        d->CloseIfFound()->setChecked(true);
        d->Up()->setChecked(true);
        previous ? d->PreviousClick() : d->FindClick();
        // Whether the dialog is still visible after the click shows whether it closed itself; if
        // it is still open, reject ends its modal loop so Action1Execute can return.
        stillOpen = d->isVisible();
        if (stillOpen)
            d->reject();
    });
    fForm->Action1Execute();
    QCOMPARE(stillOpen, !closes);
}

void TstCommands::costlySearchCanBeStopped_data()
{
    QTest::addColumn<bool>("escape");  // else Close
    QTest::newRow("Escape stops it, the dialog stays") << true;
    QTest::newRow("Close stops it and closes") << false;
}

void TstCommands::costlySearchCanBeStopped()
{
    // An expression that backtracks without end on these lines would take
    // minutes over all of them; the search runs in slices that take Escape
    // and Close.
    QFETCH(bool, escape);
    TLines &r = fForm->RightMemo()->Lines();
    r.BeginUpdate();
    for (int i = 0; i < 3000; ++i)
        r.Add(QString(30, u'a') + u'b');
    r.EndUpdate();
    QString seen, after;
    bool stillOpen = false;
    whenModal([&](QWidget *w) {
        auto *d = static_cast<TFindDialog *>(w);
        d->FindWhat()->setEditText(QStringLiteral("(a+)+$"));
        d->Expression()->setChecked(true);
        // The timer is parented to the dialog, so it dies with the dialog. After 100 ms it reads
        // the status label while the search is still running, then stops the search by Escape or
        // by Close.
        QTimer::singleShot(100, d, [&, d] {
            seen = d->NotFound()->text();
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->CloseButton()->click();
        });
        // The click returns only once the search has ended, so after holds the label's text as it
        // stands when the search is stopped.
        d->FindButton()->click();
        after = d->NotFound()->text();
        stillOpen = d->isVisible();
        if (stillOpen)
            d->reject();
    });
    fForm->Action1Execute();
    QCOMPARE(seen, TFindDialog::kSearching);
    QCOMPARE(after, TFindDialog::kStopped);
    // Escape leaves the dialog open, while Close also closes it.
    QCOMPARE(stillOpen, escape);
    QVERIFY(!fForm->RightMemo()->HasSelection());
}

void TstCommands::helpPageListsEveryKey()
{
    // Every key the window defines stands in the help page's key table.
    QFile page(QStringLiteral(PARLUNE_HELP_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QStringList keys;
    for (const QAction *a : fForm->findChildren<QAction *>())
        for (const QKeySequence &k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
    for (const QShortcut *s : fForm->findChildren<QShortcut *>())
        keys << s->key().toString(QKeySequence::PortableText);
    // Guards against finding no keys at all, which would let the loop pass without checking
    // anything.
    QVERIFY(keys.size() >= 8);
    for (const QString &key : keys) {
        QStringList parts;
        for (const QString &part : key.split(u'+'))
            parts << QStringLiteral("<kbd>%1</kbd>").arg(part);
        QVERIFY2(html.contains(parts.join(u'+')), qPrintable(key));
    }
}

int main(int argc, char **argv)
{
    // Builds the program's own application object rather than a plain QApplication, then runs
    // every private slot of TstCommands.
    TParluneApp app(argc, argv);
    TstCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
