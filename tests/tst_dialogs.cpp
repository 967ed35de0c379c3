/*
 * A Qt Test suite that covers the message dialog TMy, the ShowStyledMessage and ShowPlainMessage
 * helpers, version-table reading through TEPInfoExe and AppInfo, the user-files folder search in
 * UserFiles, and the TAboutBox animation. Message tests register a whenModal callback before the
 * blocking Mess call. The callback inspects the dialog once it is modal, then clicks a button or
 * presses a key so that Mess returns. AppInfo holds static fields that InitAppInfo overwrites, so
 * each test that reads them calls InitAppInfo first. userFilesDir changes XDG_DATA_DIRS and the
 * system-scope QSettings path, and unsets the variable again at its end.
 */
#include "dialogs/AboutBox.h"
#include "dialogs/MessageDialog.h"
#include "platform/UserFiles.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ModalTestUtil.h"

// QtTest runs each private slot as one test function; a slot named X_data supplies the rows that X
// reads with QFETCH.
class TstDialogs : public QObject
{
    Q_OBJECT
private slots:
    void messKinds_data();
    void messKinds();
    void messEscape_data();
    void messEscape();
    void messLongBody_data();
    void messLongBody();
    void messEmptyTextsAndCaption();
    void styledAndPlainLook();
    void textColor();
    void versionOfTheProgram();
    void versionOfAFileWithoutOne();
    void versionPrefix_data();
    void versionPrefix();
    void userFilesDir_data();
    void userFilesDir();
    void aboutBox();
    void aboutBoxFallbacks();
};

void TstDialogs::messKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("buttons");  // captions of the three slots, "-" for hidden
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QList<int>>("results");  // result of each visible button, left to right

    // Each row gives the captions of the three button slots left to right and what each visible
    // button returns. For example, kind 4 shows OK and Cancel, and OK answers 6, the same value
    // Yes gives in kinds 1 to 3.
    QTest::newRow("0: OK") << 0 << "-,-,OK" << "warning" << QList<int>{1};
    QTest::newRow("1: Yes No") << 1 << "-,Yes,No" << "question" << QList<int>{6, 7};
    QTest::newRow("2: Yes No Cancel") << 2 << "Yes,No,Cancel" << "question" << QList<int>{6, 7, 2};
    QTest::newRow("3: Yes No, stop") << 3 << "-,Yes,No" << "stop" << QList<int>{6, 7};
    QTest::newRow("4: OK answers Yes") << 4 << "-,OK,Cancel" << "stop" << QList<int>{6, 2};
}

void TstDialogs::messKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, buttons);
    QFETCH(QString, icon);
    QFETCH(QList<int>, results);
    // A new dialog is built for every press because each Mess call ends on the first click. For
    // kind 2 this makes three runs, clicking Yes, No and Cancel in turn and expecting 6, 7 and 2.
    for (int press = 0; press < results.size(); ++press) {
        TMy dialog;
        // The callback must be registered before Mess, since Mess blocks until the dialog closes.
        whenModal([&](QWidget *) {
            QStringList seen;
            QList<QPushButton *> visible;
            for (QPushButton *b : {dialog.Button1(), dialog.Button2(), dialog.Button3()}) {
                // A hidden slot is reported as "-", so kind 1 joins to "-,Yes,No", with the two
                // visible buttons in the right-hand slots.
                seen << (b->isVisible() ? b->text() : QStringLiteral("-"));
                if (b->isVisible())
                    visible << b;
            }
            QCOMPARE(seen.join(u','), buttons);
            QCOMPARE(dialog.ImageWarning()->isVisible(), icon == QStringLiteral("warning"));
            QCOMPARE(dialog.ImageQuestion()->isVisible(), icon == QStringLiteral("question"));
            QCOMPARE(dialog.ImageStop()->isVisible(), icon == QStringLiteral("stop"));
            // The stop icon takes the warning icon's place rather than a position of its own.
            QCOMPARE(dialog.ImageStop()->pos(), dialog.ImageWarning()->pos());
            // 393x142 and Button3 at (293, 97), 80x22, are the short-text baseline that
            // messLongBody measures growth against.
            QCOMPARE(dialog.size(), QSize(393, 142));
            QCOMPARE(dialog.Button3()->geometry(), QRect(293, 97, 80, 22));
            QTest::mouseClick(visible[press], Qt::LeftButton);
        });
        QCOMPARE(dialog.Mess(QStringLiteral("Title"), QStringLiteral("Body"), kind), results[press]);
    }
}

void TstDialogs::messEscape_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    // Escape gives the non-committal answer for each kind: OK alone gives kOK, Yes/No gives kNo,
    // and kinds with Cancel give kCancel. Kind 3 has no row here.
    QTest::newRow("0: OK") << 0 << int(TMy::kOK);
    QTest::newRow("1: Yes No gives No") << 1 << int(TMy::kNo);
    QTest::newRow("2: Yes No Cancel gives Cancel") << 2 << int(TMy::kCancel);
    QTest::newRow("4: OK Cancel gives Cancel") << 4 << int(TMy::kCancel);
}

void TstDialogs::messEscape()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    TMy dialog;
    whenModal([&](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QCOMPARE(dialog.Mess(QStringLiteral("Title"), QStringLiteral("Body"), kind), result);
}

void TstDialogs::messLongBody_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("scrolls");
    // 150 words make the box taller without a scroll bar, while 20000 words pass the screen
    // height, so the body scrolls inside a dialog capped at that height.
    QTest::newRow("a server's long error: the box grows") << 150 << false;
    QTest::newRow("longer than the screen: the body scrolls") << 20000 << true;
}

void TstDialogs::messLongBody()
{
    QFETCH(int, words);
    QFETCH(bool, scrolls);
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << QStringLiteral("word%1").arg(i);
    TMy dialog;
    // These are copied out while the dialog is modal and checked only after Mess returns.
    int height = 0, screenHeight = 0, bodyBottom = 0, buttonTop = 0, buttonBottom = 0, labelHeight = 0, wanted = 0;
    bool bar = false;
    whenModal([&](QWidget *) {
        screenHeight = dialog.screen()->availableGeometry().height();
        height = dialog.height();
        bodyBottom = dialog.BodyArea()->geometry().bottom();
        buttonTop = dialog.Button3()->geometry().top();
        buttonBottom = dialog.Button3()->geometry().bottom();
        bar = dialog.BodyArea()->verticalScrollBar()->isVisible();
        labelHeight = dialog.BodyLabel()->height();
        wanted = dialog.BodyLabel()->heightForWidth(dialog.BodyLabel()->width());
        dialog.Button3()->click();
    });
    dialog.Mess(QStringLiteral("Server error"), text.join(u' '), 0);
    QVERIFY(height > 142);
    QVERIFY(height <= screenHeight);
    QVERIFY(bodyBottom < buttonTop);  // the body stands whole above the buttons
    // Button3 keeps its distance from the bottom edge. Its bottom() is top plus height minus one,
    // 97 + 21 at the 142 baseline, shifted by however much the dialog grew; a height of 300 gives
    // 300 - 142 + 97 + 21 = 276.
    QCOMPARE(buttonBottom, height - 142 + 97 + 21);
    QCOMPARE(bar, scrolls);
    QVERIFY(labelHeight >= wanted);  // every line of the text can be reached
}

void TstDialogs::messEmptyTextsAndCaption()
{
    TMy dialog;
    whenModal([&](QWidget *) {
        QCOMPARE(dialog.windowTitle(), QString());
        QCOMPARE(dialog.TitleLabel()->text(), QString());
        // Empty title and body still leave the labels at their fixed heights of 37 and 51.
        QCOMPARE(dialog.TitleLabel()->height(), 37);
        QCOMPARE(dialog.BodyLabel()->height(), 51);
        QTest::mouseClick(dialog.Button3(), Qt::LeftButton);
    });
    QCOMPARE(dialog.Mess(QString(), QString(), 0), TMy::kOK);
    // The window title comes from SetTitleCaption, not from Mess's first argument: the next call
    // passes "t" yet shows "Caption".
    dialog.SetTitleCaption(QStringLiteral("Caption"));
    whenModal([&](QWidget *) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Caption"));
        dialog.Button3()->click();
    });
    dialog.Mess(QStringLiteral("t"), QStringLiteral("b"), 0);
}

void TstDialogs::styledAndPlainLook()
{
    // The style book is static, so it reaches the dialog that ShowStyledMessage builds internally;
    // ShowPlainMessage must come out with an empty style sheet.
    TMy::SetMainStyleBook(QStringLiteral("QPushButton { color: #123456; }"));
    QString styled, plain;
    whenModal([&](QWidget *w) {
        styled = w->styleSheet();
        // The helper owns its dialog, so the test reaches it only through the widget whenModal
        // passes.
        static_cast<TMy *>(w)->Button3()->click();
    });
    QCOMPARE(ShowStyledMessage(QStringLiteral("a"), QStringLiteral("b"), 0), TMy::kOK);
    whenModal([&](QWidget *w) {
        plain = w->styleSheet();
        static_cast<TMy *>(w)->Button3()->click();
    });
    ShowPlainMessage(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(styled, QStringLiteral("QPushButton { color: #123456; }"));
    QCOMPARE(plain, QString());
    // Both helpers must have closed their dialogs when they return.
    QVERIFY(!QApplication::activeModalWidget());
}

void TstDialogs::textColor()
{
    TMy dialog;
    // One setter drives both the stored colour and the body label's WindowText palette entry.
    dialog.SetTextColor(QColor(0x11, 0x22, 0x33));
    QCOMPARE(dialog.TextColor(), QColor(0x11, 0x22, 0x33));
    QCOMPARE(dialog.BodyLabel()->palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
}

void TstDialogs::versionOfTheProgram()
{
    TEPInfoExe info;
    // PARLUNE_EXE is a compile-time macro that holds the path of a built program carrying a
    // version table.
    info.ExeName = QStringLiteral(PARLUNE_EXE);
    info.Execute();
    QCOMPARE(info.FileVersion, QStringLiteral("1.0.0.3"));
    QCOMPARE(info.FileDescription, QStringLiteral("Parlune"));
    QCOMPARE(info.CompanyName, QStringLiteral("Menthak Software"));
    QVERIFY(!info.LegalTradeMarks.isEmpty());  // stored as "LegalTrademarks": keys ignore case
    // No build time in the table: two builds of one commit are the same file.
    QCOMPARE(info.LastCompiledTime, QString());
    // FileVersion is cleared first so that a leftover value from the previous Execute cannot pass.
    // A language with no table then leaves it empty.
    info.LangId = QStringLiteral("0407");  // no table for that language
    info.FileVersion.clear();
    info.Execute();
    QCOMPARE(info.FileVersion, QString());

    AppInfo::InitAppInfo(QStringLiteral(PARLUNE_EXE));
    QCOMPARE(AppInfo::AppFileVersion, QStringLiteral("1.0.0.3"));
    QCOMPARE(AppInfo::AppVersionPrefix, QStringLiteral("1.0"));
    QVERIFY(AppInfo::AppComments.startsWith(QStringLiteral("https://")));
}

void TstDialogs::versionOfAFileWithoutOne()
{
    TEPInfoExe info;
    // The test binary itself is used as a file with no version table.
    info.ExeName = QCoreApplication::applicationFilePath();  // this test carries no table
    info.Execute();
    QCOMPARE(info.FileVersion, QString());
    QCOMPARE(info.Comments, QString());
    info.ExeName = QStringLiteral("/no/such/file");
    info.Execute();
    QCOMPARE(info.FileDescription, QString());

    AppInfo::InitAppInfo(QCoreApplication::applicationFilePath());
    QCOMPARE(AppInfo::AppFileVersion, QString());
    QCOMPARE(AppInfo::AppVersionPrefix, QString());
    // With no table, AppComments falls back to kDefaultComments instead of staying empty.
    QCOMPARE(AppInfo::AppComments, AppInfo::kDefaultComments);
}

void TstDialogs::versionPrefix_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("1.0.0.3") << "1.0.0.3" << "1.0";
    QTest::newRow("10.2.0.1 keeps its point") << "10.2.0.1" << "10.";
    QTest::newRow("shorter than three") << "7" << "7";
}

void TstDialogs::versionPrefix()
{
    QFETCH(QString, version);
    QFETCH(QString, prefix);
    QTemporaryDir dir;
    // A file with any name and no executable format is enough: InitAppInfo finds the table by its
    // markers in the raw bytes.
    const QString exe = dir.filePath(QStringLiteral("fake"));
    QFile f(exe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Put together at run time, so that this test's own file holds no table.
    auto marker = [](char kind) { return QByteArray("\x01") + "PVR" + kind + "\x02"; };
    // Junk surrounds the start ('S') and end ('E') markers, so the reader has to search for them
    // rather than read from offset zero.
    QByteArray table = "junk" + marker('S');
    // Key path, NUL, value, NUL: the layout the reader must parse between the markers.
    table += QByteArray("StringFileInfo\\040904E4\\FILEVERSION") + '\0' + version.toUtf8() + '\0';
    table += marker('E') + "junk";
    f.write(table);
    f.close();
    AppInfo::InitAppInfo(exe);
    QCOMPARE(AppInfo::AppFileVersion, version);
    QCOMPARE(AppInfo::AppVersionPrefix, prefix);
}

void TstDialogs::userFilesDir_data()
{
    QTest::addColumn<QString>("dataDirs");  // "DOCS" stands for the documents folder
    QTest::addColumn<bool>("folderUnderDocs");
    QTest::addColumn<QString>("setting");  // "BASE" stands for a base folder; "" none
    QTest::addColumn<bool>("folderUnderBase");
    QTest::addColumn<QString>("expected");  // "DOCS/...", "BASE...", or "PROGRAM"

    // XDG_DATA_DIRS is split on ':' and relative entries are skipped. A data folder that already
    // holds Menthak/Parlune wins, even a later one. If folders exist but none holds it, the
    // program folder is used and the setting is ignored. Only with no absolute entry does the
    // version's UserFilesPath setting apply, and that happens only if its folder exists. A
    // trailing separator in the setting is kept, which gives "//".
    QTest::newRow("documents folder holds it") << "DOCS" << true << "" << false << "DOCS/Menthak/Parlune/";
    QTest::newRow("first absolute folder of several") << "relative:DOCS:/other" << true << "" << false
        << "DOCS/Menthak/Parlune/";
    QTest::newRow("a later data folder holds it") << "DOCS:/nowhere:OTHER" << false << "" << false
        << "OTHER/Menthak/Parlune/";
    QTest::newRow("documents without it: program, setting ignored") << "DOCS" << false << "BASE" << true
        << "PROGRAM";
    QTest::newRow("no documents folder: the setting") << "" << false << "BASE" << true << "BASE/Menthak/Parlune/";
    QTest::newRow("setting with a trailing separator") << "relative" << false << "BASE/" << true
        << "BASE//Menthak/Parlune/";
    QTest::newRow("setting without the folder: program") << "" << false << "BASE" << false << "PROGRAM";
    QTest::newRow("nothing: program") << "" << false << "" << false << "PROGRAM";
}

void TstDialogs::userFilesDir()
{
    QFETCH(QString, dataDirs);
    QFETCH(bool, folderUnderDocs);
    QFETCH(QString, setting);
    QFETCH(bool, folderUnderBase);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    const QString docs = tmp.filePath(QStringLiteral("docs"));
    const QString base = tmp.filePath(QStringLiteral("base"));
    QDir().mkpath(docs);
    QDir().mkpath(base);
    if (folderUnderDocs)
        QDir().mkpath(docs + QStringLiteral("/Menthak/Parlune"));
    if (folderUnderBase)
        QDir().mkpath(base + QStringLiteral("/Menthak/Parlune"));
    const QString other = tmp.filePath(QStringLiteral("other"));  // a later data folder that holds them
    // "other" always holds the folder, so rows that list OTHER can find it after a folder that
    // lacks it.
    QDir().mkpath(other + QStringLiteral("/Menthak/Parlune"));

    qputenv("XDG_DATA_DIRS",
            QString(dataDirs).replace(QStringLiteral("DOCS"), docs).replace(QStringLiteral("OTHER"), other).toLocal8Bit());
    const QString config = tmp.filePath(QStringLiteral("config"));
    // System-scope INI settings are redirected into the temporary folder, so the test neither
    // reads nor writes the machine's real configuration.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, config);
    // The prefix picks the "1.0/UserFilesPath" key; the "2.0" entry written below must be ignored.
    AppInfo::AppVersionPrefix = QStringLiteral("1.0");
    if (!setting.isEmpty()) {
        QSettings s(QSettings::IniFormat, QSettings::SystemScope, UserFiles::kMaker, UserFiles::kProduct);
        s.setValue(QStringLiteral("1.0/UserFilesPath"), QString(setting).replace(QStringLiteral("BASE"), base));
        s.setValue(QStringLiteral("2.0/UserFilesPath"), QStringLiteral("/elsewhere"));  // another version
    }
    const QString found = UserFiles::FindUserFilesDir(UserFiles::kMaker, UserFiles::kProduct, UserFiles::kMakerShort);
    // The program-folder result ends with '/', like the data-folder results.
    const QString want = expected == QStringLiteral("PROGRAM")
                             ? QCoreApplication::applicationDirPath() + u'/'
                             : QString(expected).replace(QStringLiteral("DOCS"), docs).replace(QStringLiteral("BASE"), base)
                                   .replace(QStringLiteral("OTHER"), other);
    QCOMPARE(found, want);
    // Searching must not create the Menthak folder under documents when it was absent.
    QVERIFY(!QDir(docs + QStringLiteral("/Menthak")).exists() || folderUnderDocs);  // never created
    qunsetenv("XDG_DATA_DIRS");
    // With XDG_DATA_DIRS unset, the all-users documents folder falls back to /usr/local/share.
    QCOMPARE(UserFiles::AllUsersDocumentsFolder(), QStringLiteral("/usr/local/share"));
}

void TstDialogs::aboutBox()
{
    AppInfo::InitAppInfo(QStringLiteral(PARLUNE_EXE));
    TAboutBox about(nullptr, QStringLiteral(PARLUNE_EXE));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(305, 273));
    QCOMPARE(about.Label1()->text(), QStringLiteral("Parlune"));
    QCOMPARE(about.Label2()->text(), QStringLiteral("By Menthak Software"));
    QVERIFY(!about.Label3()->text().isEmpty());
    // Two spaces follow "Ver." before the file version. aboutBoxFallbacks shows an empty version
    // still leaving "Ver.  ".
    QCOMPARE(about.Label4()->text(), QStringLiteral("Ver.  1.0.0.3"));
    QCOMPARE(about.Label6()->text(), AppInfo::AppComments);
    // Before show, the text layout sits at kStartY and no animation runs.
    QCOMPARE(about.Layout2()->y(), TAboutBox::kStartY);
    QVERIFY(!about.Animating());

    about.show();
    QVERIFY(about.Animating());
    QCOMPARE(about.FloatAnimation1()->duration(), 12000);
    QCOMPARE(about.FloatAnimation3()->duration(), 2000);
    // Jumping the 2000 ms slide-in animation to its end must place the layout at kEndY.
    about.FloatAnimation3()->setCurrentTime(2000);
    QCOMPARE(about.Layout2()->y(), TAboutBox::kEndY);
    // Closing stops every animation and disables the blur effect, so a hidden box does no work.
    about.CloseButton()->click();
    QVERIFY(!about.isVisible());
    QVERIFY(!about.Animating());
    QVERIFY(!about.GaussianBlurEffect1()->isEnabled());
    // Showing again resets the layout to kStartY, so the slide-in restarts from the top.
    about.show();  // the slide-in plays again
    QCOMPARE(about.Layout2()->y(), TAboutBox::kStartY);
    about.close();
}

void TstDialogs::aboutBoxFallbacks()
{
    AppInfo::InitAppInfo(QCoreApplication::applicationFilePath());
    TAboutBox about(nullptr, QCoreApplication::applicationFilePath());
    // The product name stays "Parlune" even when the file has no table, while the other labels
    // come out empty or as defaults.
    QCOMPARE(about.Label1()->text(), QStringLiteral("Parlune"));
    QCOMPARE(about.Label3()->text(), QString());
    QCOMPARE(about.Label4()->text(), QStringLiteral("Ver.  "));
    QCOMPARE(about.Label6()->text(), AppInfo::kDefaultComments);
}

// QTEST_MAIN builds the application object that widgets need before running the slots.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
