// Starting the program: the command line, and Parlune as git's diff tool.
// Every case runs the real program; with PARLUNE_REPORT_PANES it prints
// what its panes hold once start-up is done and quits.

#include "app/FileDialogs.h"
#include "quorvel/QuorvelLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The outcome of one run; code stays -1 when the program did not end within the time limit or was
// ended by a signal, and out and err are then left empty.
struct TRun
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The program, started in dir. A window gets the offscreen platform and
// reports; without one, no display at all can be reached, so a program that
// tried to open a window would fail.
TRun runProgram(const QString &program, const QStringList &args, const QString &dir, bool window)
{
    // Removing both display variables means a window can only come from the platform chosen below.
    // Without a window the xcb platform has no display to reach, so any attempt to open one fails.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), window ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    // The session bus address names a socket under a folder that does not exist, so the program
    // reaches no session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    // Set for both kinds of run; commandLines reads the single line of JSON the program prints.
    env.insert(QStringLiteral("PARLUNE_REPORT_PANES"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(program, args);
    TRun r;
    // A run that outlasts 60 seconds is killed and reaped, and returns the default TRun. Its code
    // of -1 then fails every check for 0 or 2.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // An end by a crash or signal is not a NormalExit, so it also reads as -1 instead of whatever
    // exitCode() holds.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A line that is not JSON is warned about and yields an empty object. Every field read from it is
// then an empty string, and the comparisons after it fail with both values shown.
QJsonObject report(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not a report: %s", line.constData());
    return doc.object();
}

// Joins the pane's lines with '|', so the lines alpha, "", beta give "alpha||beta"; a pane with no
// "lines" array gives "".
QString lines(const QJsonObject &pane)
{
    QStringList texts;
    for (const QJsonValue &v : pane.value(QStringLiteral("lines")).toArray())
        texts << v.toString();
    return texts.join(u'|');
}

// On a failed open, QVERIFY returns from this helper alone with the failure recorded; the calling
// test function goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLines_data();
    void commandLines();
    void withoutWindow_data();
    void withoutWindow();
    void gitDifftool();

private:
    // Holds the four input files for every row. Each run starts in this folder, so the rows can
    // name the files by relative path.
    QTemporaryDir fDir;
};

void TstStartup::initTestCase()
{
    QVERIFY(fDir.isValid());
    writeFile(fDir.filePath(QStringLiteral("a")), "alpha\nbeta\n");
    writeFile(fDir.filePath(QStringLiteral("b")), "Alpha\ngamma\n\nbeta\n");
    // Files whose lines hold no visible text: breaks is three empty lines, spaces is two blanks,
    // an empty line and x.
    writeFile(fDir.filePath(QStringLiteral("breaks")), "\n\n\n");
    writeFile(fDir.filePath(QStringLiteral("spaces")), "  \n\nx\n");
}

// Arguments name the files a and b of the test folder (by relative path,
// as typed in a shell there), a missing file, and /dev/null. Left and
// right give "label:lines:marks" of each pane, lines separated by '|';
// the label is the path shown in it, or "-" for an untouched label.
void TstStartup::commandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");  // a part of the one message shown, or empty for none
    QTest::addColumn<QString>("note");     // a part of what is written on standard error
    // What the window's status bar says; empty for nothing.
    QTest::addColumn<QString>("windowNote");

    // A row is split at ':', so "a:alpha||beta:|||" is label a, lines alpha, "" and beta, and
    // marks "|||", one mark for each shown line. A label or line holding ':' cannot be written in
    // a row.
    QTest::newRow("two files") << QStringList{"a", "b"} << "a:alpha||beta:|||"
                               << "b:Alpha|gamma|beta:|+|" << "Changes=1" << "" << "" << "";
    // A leading '/' is read as a switch whether upper or lower case; the panes stay untouched and
    // no message or note appears.
    QTest::newRow("a lower-case switch") << QStringList{"/r"} << "-::" << "-::" << QuorvelLoader::kMissingServer
                                         << "" << "" << "";
    QTest::newRow("a switch, then a file") << QStringList{"/R", "a"} << "-::" << "-::"
                                           << QuorvelLoader::kMissingServer << "" << "" << "";
    // One name, three names, or a switch after a name all leave both panes empty. They also write
    // a "parlune:" note on standard error and put the notice in the status bar, not in a message.
    QTest::newRow("one file") << QStringList{"a"} << "-::" << "-::" << "---" << "" << "two files"
                              << "Nothing loaded: name two files to compare, LEFT and RIGHT";
    QTest::newRow("three files") << QStringList{"a", "b", "a"} << "-::" << "-::" << "---" << "" << "two files"
                              << "Nothing loaded: name two files to compare, LEFT and RIGHT";
    QTest::newRow("a switch second") << QStringList{"a", "/R"} << "-::" << "-::" << "---" << "" << "two files"
                              << "Nothing loaded: name two files to compare, LEFT and RIGHT";
    // The file that exists still loads; the one message names the missing file, and the status
    // names the empty side.
    QTest::newRow("a missing file") << QStringList{"a", "missing"} << "a:alpha|beta:||" << "-::"
                                    << "No Text in Right Editor" << "missing" << "" << "";
    QTest::newRow("a missing file on the left") << QStringList{"missing", "b"} << "-::"
                                                << "b:Alpha|gamma||beta:||||" << "No Text in Left Window"
                                                << "missing" << "" << "";
    // /dev/null loads as an empty file, not as a missing one. Its label starts with '/', so
    // expectPane uses it as it stands.
    QTest::newRow("nothing on the left") << QStringList{"/dev/null", "b"} << "/dev/null:||:|||"
                                         << "b:Alpha|gamma|beta:+++" << "Changes=3" << "" << "" << "";
    QTest::newRow("nothing on the right") << QStringList{"a", "/dev/null"} << "a:alpha|beta:||"
                                          << "/dev/null:|:!!" << "Changes=2" << "" << "" << "";
    QTest::newRow("nothing but line breaks") << QStringList{"breaks", "spaces"} << "breaks:|:||"
                                             << "spaces:  |x:++" << "Changes=2" << "" << "" << "";
    QTest::newRow("both without text") << QStringList{"/dev/null", "breaks"} << "/dev/null::|"
                                       << "breaks::|" << "Changes=0" << "" << "" << "";
    // After "--" the names load exactly as in the "two files" row.
    QTest::newRow("a file name after --") << QStringList{"--", "a", "b"} << "a:alpha||beta:|||"
                                          << "b:Alpha|gamma|beta:|+|" << "Changes=1" << "" << "" << "";
}

void TstStartup::commandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QString, note);
    QFETCH(QString, windowNote);

    // Every row expects exit code 0, even where nothing loaded, and exactly one line on standard
    // output: the report.
    const TRun r = runProgram(QStringLiteral(PARLUNE_EXE), args, fDir.path(), true);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.count('\n'), 1);
    const QJsonObject rep = report(r.out);

    // Captures this for fDir. A relative label is made absolute in the test folder before
    // FileLabelText formats it, as the program sees a name typed in its working folder; "-" stands
    // for the untouched label "File:".
    auto expectPane = [this](const QJsonObject &pane, const QString &expected) {
        const QStringList parts = expected.split(u':');
        const QString label = parts[0] == u'-' ? QStringLiteral("File:")
                              : parts[0].startsWith(u'/') ? FileLabelText(parts[0])
                                                          : FileLabelText(fDir.filePath(parts[0]));
        QCOMPARE(pane.value(QStringLiteral("label")).toString(), label);
        QCOMPARE(lines(pane), parts[1]);
        QCOMPARE(pane.value(QStringLiteral("marks")).toString(), parts[2]);
    };
    expectPane(rep.value(QStringLiteral("left")).toObject(), left);
    expectPane(rep.value(QStringLiteral("right")).toObject(), right);
    QCOMPARE(rep.value(QStringLiteral("status")).toString(), status);
    QCOMPARE(rep.value(QStringLiteral("note")).toString(), windowNote);
    const QJsonArray messages = rep.value(QStringLiteral("messages")).toArray();
    // The message column holds only a part of the text, so a row asks for exactly one message
    // containing it, or for none.
    QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(messages[0].toString().contains(message), qPrintable(messages[0].toString()));
    // Qt writes notes of its own on standard error; ours name the program.
    if (note.isEmpty())
        QVERIFY2(!r.err.contains("parlune:"), r.err.constData());
    else
        QVERIFY2(QString::fromLocal8Bit(r.err).contains("parlune: ") && QString::fromLocal8Bit(r.err).contains(note),
                 r.err.constData());
}

void TstStartup::withoutWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");  // a part of standard output
    QTest::addColumn<QString>("err");  // a part of standard error

    // PARLUNE_VERSION is joined to the literals at compile time, so the expected output is the
    // exact version line.
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "Parlune " PARLUNE_VERSION "\n" << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << "Parlune " PARLUNE_VERSION "\n" << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: parlune" << "";
    QTest::newRow("help names the switches") << QStringList{"-h"} << 0 << "/M" << "";
    QTest::newRow("help before files") << QStringList{"--help", "a", "b"} << 0 << "--version" << "";
    // Unknown options end with code 2. A single-dash word is refused too, even with two files
    // after it, and the error points at --help.
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << "" << "Unknown option 'bogus'";
    QTest::newRow("a single dash") << QStringList{"-bogus", "a", "b"} << 2 << "" << "--help";
}

void TstStartup::withoutWindow()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // No window: a switch that printed and quit is proved to finish before any window is made.
    const TRun r = runProgram(QStringLiteral(PARLUNE_EXE), args, fDir.path(), false);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.out).contains(out), r.out.constData());
    // An empty err column demands a standard error with nothing at all on it, stricter than
    // commandLines, which only looks for "parlune:".
    if (err.isEmpty())
        QCOMPARE(r.err, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
}

// git hands the tool the old version as a temporary file and the new one
// from the work tree, and /dev/null for the side of a deleted file.
void TstStartup::gitDifftool()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    // Without git on the PATH the test fails instead of being skipped.
    QVERIFY2(!git.isEmpty(), "git is needed (scripts/setup.sh installs it)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString repo = home.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(repo));

    // HOME points into the temporary folder and GIT_CONFIG_NOSYSTEM is set, so no user or system
    // git configuration applies. The two Qt and report variables pass on to Parlune when git
    // starts it.
    auto gitRun = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PARLUNE_REPORT_PANES"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(repo);
        p.start(git, QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
                                 QStringLiteral("user.email=test@example.invalid")}
                         + args);
        p.waitForFinished(120000);
        // A failed git step only warns, and its output is still returned, so the later comparisons
        // show what went wrong.
        if (p.exitCode() != 0)
            qWarning("git %s: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return p.readAllStandardOutput();
    };
    gitRun({QStringLiteral("init"), QStringLiteral("-q")});
    writeFile(repo + QStringLiteral("/notes.txt"), "one\ntwo\nthree\n");
    writeFile(repo + QStringLiteral("/old.txt"), "gone\nfor good\n");
    gitRun({QStringLiteral("add"), QStringLiteral(".")});
    gitRun({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("first")});
    // After the commit, notes.txt has one line changed and one added, and old.txt is deleted, so
    // difftool sees one edit and one deletion.
    writeFile(repo + QStringLiteral("/notes.txt"), "one\nTWO\n2.5\nthree\n");
    QVERIFY(QFile::remove(repo + QStringLiteral("/old.txt")));

    // $LOCAL and $REMOTE are left for git's shell to expand; the program path is quoted as well.
    const QString cmd = QStringLiteral("difftool.parlune.cmd=\"%1\" \"$LOCAL\" \"$REMOTE\"").arg(PARLUNE_EXE);
    // -y skips git's prompt before each file.
    const QList<QByteArray> out =
        gitRun({QStringLiteral("-c"), cmd, QStringLiteral("difftool"), QStringLiteral("-y"),
                QStringLiteral("--tool=parlune")})
            .split('\n');
    // Each of the two reports ends in '\n', so the split gives three pieces, the last one empty.
    QCOMPARE(out.size(), 3);  // one report per file, in path order

    const QJsonObject notes = report(out[0]);
    // A blank line on the left stands opposite the added 2.5, which gives "one|two||three".
    QCOMPARE(lines(notes.value(QStringLiteral("left")).toObject()), QStringLiteral("one|two||three"));
    QCOMPARE(lines(notes.value(QStringLiteral("right")).toObject()), QStringLiteral("one|TWO|2.5|three"));
    // The right pane is the work-tree file. Its expected label is built from the repo's canonical
    // path, so any symbolic link in the temporary folder's path is resolved.
    QCOMPARE(notes.value(QStringLiteral("right")).toObject().value(QStringLiteral("label")).toString(),
             FileLabelText(QDir(repo).canonicalPath() + QStringLiteral("/notes.txt")));
    QCOMPARE(notes.value(QStringLiteral("status")).toString(), QStringLiteral("Changes=1"));

    // notes.txt sorts before old.txt, so the deleted file's report comes second, with /dev/null on
    // the right and one '!' mark for each of the old file's two lines.
    const QJsonObject old = report(out[1]);
    QCOMPARE(lines(old.value(QStringLiteral("left")).toObject()), QStringLiteral("gone|for good"));
    QCOMPARE(old.value(QStringLiteral("right")).toObject().value(QStringLiteral("label")).toString(),
             FileLabelText(QStringLiteral("/dev/null")));
    QCOMPARE(old.value(QStringLiteral("right")).toObject().value(QStringLiteral("marks")).toString(),
             QStringLiteral("!!"));
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
