/*
 * Checks the parlune-compare command from outside, and two of its pieces from inside. Most tests
 * start the built program (the path in PARLUNE_COMPARE_EXE) through QProcess, directly or through
 * sh, bash, setpriv or unshare; the rest call TMappedPair and MappedFault in this process, often
 * in a forked child. run() turns bare names into paths in the shared temporary folder fDir, and
 * file() writes inputs there. initTestCase() writes the fixed files that later tests name, so it
 * must run first. Several tests hold the output against diff and patch, so both tools must be
 * installed.
 */
#include "cli/SameBytes.h"
#include "base/MappedFault.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <cstring>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt Test runs each private slot in the order declared; a slot X_data fills a table of rows, and X
// then runs once per row, reading its columns with QFETCH.
class TstCli : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every other slot and writes the files that the other slots read by name.
    void initTestCase();
    void formats_data();
    void formats();
    void trouble_data();
    void trouble();
    void help();
    void shellUse_data();
    void shellUse();
    // Skipped unless the test runs as root.
    void identicalFilesWithoutASecondThread();
    void identicalFilesComparedEitherWay_data();
    void identicalFilesComparedEitherWay();
    void comparedPiecesAreLetGo();
    void identicalFilesChangedWhileCompared_data();
    void identicalFilesChangedWhileCompared();
    void faultMessageWrittenOnce();
    // Skipped where no mount namespace can be made, and under the address sanitizer.
    void moduleFoundWithoutProc();
    void countFromPipes_data();
    void countFromPipes();
    void countAgreesWithRows_data();
    void countAgreesWithRows();
    void recursiveAgainstDiff_data();
    void recursiveAgainstDiff();
    void unifiedAgainstDiff_data();
    void unifiedAgainstDiff();
    void recursiveSpecialEntries_data();
    void recursiveSpecialEntries();
    void exactBytes_data();
    void exactBytes();
    void exactUnifiedThroughPatch_data();
    void exactUnifiedThroughPatch();

private:
    // What one run() gives back: code is the exit code, or -1 after a timeout or a crash; out and
    // err hold the raw bytes of standard output and standard error.
    struct TResult
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    // Takes its arguments by value because it rewrites the file names in place before starting the
    // process.
    TResult run(QStringList args);
    QString file(const QString &name, const QByteArray &content);
    // One folder serves the whole test case and is removed with the object. Rows that reuse a name
    // (xl.txt, count-left.txt, pl.txt) overwrite the previous row's file.
    QTemporaryDir fDir;
};

// Runs parlune-compare; arguments that are not options name files in the
// test's folder.
TstCli::TResult TstCli::run(QStringList args)
{
    // Any argument that does not start with '-' becomes a path in fDir, so "." names the folder
    // itself and "--unified=x" is left as written. A name that starts with '-' therefore goes
    // through shellUse instead.
    for (QString &a : args)
        if (!a.startsWith(u'-'))
            a = fDir.filePath(a);
    QProcess p;
    p.start(QStringLiteral(PARLUNE_COMPARE_EXE), args);
    // After 30 seconds the run counts as failed with code -1 and err "timeout", so a hang fails
    // the comparison and names itself instead of stalling the suite.
    if (!p.waitForFinished(30000))
        return {-1, {}, "timeout"};
    // A process killed by a signal also gives -1, a code no row expects, since rows expect only 0,
    // 1 or 2.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Writes content to name in fDir, replacing any earlier file, and returns the full path. The QFile
// closes when it goes out of scope, so the bytes are written before the caller passes the path on.
QString TstCli::file(const QString &name, const QByteArray &content)
{
    const QString path = fDir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

void TstCli::initTestCase()
{
    // axd.txt has CR LF breaks, an empty line and no final break; against abcd.txt it gives two
    // changes in the rows format.
    file(QStringLiteral("abcd.txt"), "A\nB\nC\nD\n");
    file(QStringLiteral("axd.txt"), "A\r\nX\r\n\r\nD");
    // same.txt and same2.txt differ only in case, in blanks and by one empty line, so they are
    // equal under the default rule.
    file(QStringLiteral("same.txt"), "a\n\nb  c\n");
    file(QStringLiteral("same2.txt"), "A\nB C\n");
    file(QStringLiteral("ac.txt"), "A\nC\n");
    file(QStringLiteral("abc.txt"), "A\nB\nC\n");
    file(QStringLiteral("abd.txt"), "A\nB\nD\n");
    file(QStringLiteral("abc-nobreak.txt"), "A\nB\nC");
    // A UTF-8 byte-order mark with nothing after it; the unified row expects it to count as zero
    // lines.
    file(QStringLiteral("mark-alone.txt"), "\xEF\xBB\xBF");
    file(QStringLiteral("utf8.txt"), "\xc3\xa9t\xc3\xa9\n");
    file(QStringLiteral("tab.txt"), "a\tb\n");
    file(QStringLiteral("spaces.txt"), "a    b\n");
    // Larger than the pieces --count compares identical files in, and than
    // the size from which it reads them in two halves at once: one letter
    // changed in the second piece, one at the half and one just past it,
    // and the last one.
    QByteArray lines;
    for (int i = 0; i < 500000; ++i)
        lines += "line " + QByteArray::number(i) + '\n';
    file(QStringLiteral("long.txt"), lines);
    file(QStringLiteral("long-copy.txt"), lines);
    // replace(pos, 1, "X") overwrites one byte and keeps the size, so every variant still reaches
    // --count's path for files of one size.
    file(QStringLiteral("long-middle.txt"), QByteArray(lines).replace(300000, 1, "X"));
    // With the size 5888890, this changes byte 2944446, the first one after the half.
    file(QStringLiteral("long-second-half.txt"), QByteArray(lines).replace(lines.size() / 2 + 1, 1, "X"));
    file(QStringLiteral("long-at-half.txt"), QByteArray(lines).replace(lines.size() / 2, 1, "X"));
    // size() - 2 is the last byte before the final '\n', so the change lands in the last line
    // while the file still ends with a break.
    file(QStringLiteral("long-end.txt"), QByteArray(lines).replace(lines.size() - 2, 1, "X"));
}

// Each row gives the arguments, the exact standard output once diff-style time stamps are removed,
// and the exit status. Every row expects an empty standard error.
void TstCli::formats_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");

    // In the expected rows, '|' joins equal lines and '!' marks a changed left line; C has nothing
    // on its right. The B/X pair and the unmatched C make Changes=2.
    QTest::newRow("rows") << QStringList{"abcd.txt", "axd.txt"} << QByteArray("A | A\nB ! X\nC !\nD | D\nChanges=2\n") << 1;
    QTest::newRow("rows with an added line") << QStringList{"ac.txt", "abc.txt"}
        << QByteArray("A | A\n  + B\nC | C\nChanges=1\n") << 1;
    // --records prints one line per row: the kind, the left index and the right index, both
    // counted from 0. D's row is 3 2 because the right file has no line for C.
    QTest::newRow("records") << QStringList{"--records", "abcd.txt", "axd.txt"}
        << QByteArray("ckNone 0 0\nckModify 1 1\nckDelete 2 0\nckNone 3 2\nChanges=2\n") << 1;
    QTest::newRow("count") << QStringList{"--count", "abcd.txt", "axd.txt"} << QByteArray("Changes=2\n") << 1;
    // Under the default rule, case, blanks and empty lines are all ignored, so these two files
    // count as equal and the status is 0.
    QTest::newRow("equal but for case and blanks") << QStringList{"--count", "same.txt", "same2.txt"}
        << QByteArray("Changes=0\n") << 0;
    QTest::newRow("identical files") << QStringList{"--count", "abcd.txt", "abcd.txt"}
        << QByteArray("Changes=0\n") << 0;
    QTest::newRow("same size, one byte differs") << QStringList{"--count", "abc.txt", "abd.txt"}
        << QByteArray("Changes=1\n") << 1;
    // Each long row changes a single byte and must count exactly one change, wherever that byte
    // falls among the pieces and halves.
    QTest::newRow("long files, one byte differs in the middle") << QStringList{"--count", "long.txt", "long-middle.txt"}
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("long files, one byte differs past the half") << QStringList{"--count", "long.txt", "long-second-half.txt"}
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("long files, the byte at the half differs") << QStringList{"--count", "long.txt", "long-at-half.txt"}
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("long files, the last line differs") << QStringList{"--count", "long.txt", "long-end.txt"}
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("long identical files") << QStringList{"--count", "long.txt", "long.txt"}
        << QByteArray("Changes=0\n") << 0;
    // Giving a rule does not stop one file named twice from counting as equal.
    QTest::newRow("identical files, a rule given") << QStringList{"--exact", "--count", "abc.txt", "abc.txt"}
        << QByteArray("Changes=0\n") << 0;
    QTest::newRow("records of identical files") << QStringList{"--records", "abc.txt", "abc.txt"}
        << QByteArray("ckNone 0 0\nckNone 1 1\nckNone 2 2\nChanges=0\n") << 0;
    // --records wins over --count whichever comes first.
    QTest::newRow("count given before records") << QStringList{"--count", "--records", "abc.txt", "abc.txt"}
        << QByteArray("ckNone 0 0\nckNone 1 1\nckNone 2 2\nChanges=0\n") << 0;
    // Equal rows print each side's own text, not a normalised form. The left column is padded to
    // its widest line: "a" becomes "a   " to match the width of "b  c".
    QTest::newRow("equal rows keep each side's text") << QStringList{"same.txt", "same2.txt"}
        << QByteArray("a    | A\nb  c | B C\nChanges=0\n") << 0;
    // same.txt and same2.txt differ in case, blanks and an empty line.
    QTest::newRow("exact rule") << QStringList{"--exact", "--count", "same.txt", "same2.txt"}
        << QByteArray("Changes=3\n") << 1;
    // When only case counts, a/A and "b  c"/"B C" both differ, while the empty line is still
    // skipped: 2.
    QTest::newRow("case counts") << QStringList{"--no-ignore-case", "--count", "same.txt", "same2.txt"}
        << QByteArray("Changes=2\n") << 1;
    // When only blanks count, "b  c" against "B C" is the single difference, because case is still
    // ignored: 1.
    QTest::newRow("blanks count") << QStringList{"--no-ignore-blanks", "--count", "same.txt", "same2.txt"}
        << QByteArray("Changes=1\n") << 1;
    // When only empty lines count, the empty left line has no partner. Its left text is four
    // spaces of padding followed by " !".
    QTest::newRow("empty lines count") << QStringList{"--no-ignore-empty-lines", "same.txt", "same2.txt"}
        << QByteArray("a    | A\n     !\nb  c | B C\nChanges=1\n") << 1;
    // With blanks ignored, a tab and four spaces compare as equal.
    QTest::newRow("a tab against four spaces") << QStringList{"--count", "tab.txt", "spaces.txt"}
        << QByteArray("Changes=0\n") << 0;
    QTest::newRow("a tab against four spaces, blanks count") << QStringList{"--exact", "--count", "tab.txt", "spaces.txt"}
        << QByteArray("Changes=1\n") << 1;
    // With blanks counting, the row prints the left line's tab as it stands rather than expanding
    // it.
    QTest::newRow("a tab against four spaces, only blanks count") << QStringList{"--no-ignore-blanks", "tab.txt", "spaces.txt"}
        << QByteArray("a\tb ! a    b\nChanges=1\n") << 1;
    // Unified output starts with --- and +++ headers that carry the full paths run() built. It has
    // no Changes line, and the status is still 1.
    QTest::newRow("unified") << QStringList{"-u", "abcd.txt", "abd.txt"}
        << ("--- " + fDir.filePath("abcd.txt").toUtf8() + "\n+++ " + fDir.filePath("abd.txt").toUtf8()
            + "\n@@ -1,4 +1,3 @@\n A\n B\n-C\n D\n") << 1;
    QTest::newRow("unified, only the final break differs") << QStringList{"-u", "abc.txt", "abc-nobreak.txt"}
        << ("--- " + fDir.filePath("abc.txt").toUtf8() + "\n+++ " + fDir.filePath("abc-nobreak.txt").toUtf8()
            + "\n@@ -1,3 +1,3 @@\n A\n B\n-C\n+C\n\\ No newline at end of file\n") << 1;
    // A file holding only a byte-order mark counts as having no lines, so its side of the hunk
    // reads -0,0.
    QTest::newRow("unified, a file of a byte-order mark alone") << QStringList{"-u", "mark-alone.txt", "ac.txt"}
        << ("--- " + fDir.filePath("mark-alone.txt").toUtf8() + "\n+++ " + fDir.filePath("ac.txt").toUtf8()
            + "\n@@ -0,0 +1,2 @@\n+A\n+C\n") << 1;
    // With --unified=0 and nothing that differs under the default rule, the output is empty,
    // headers included.
    QTest::newRow("unified, no context, nothing differs") << QStringList{"--unified=0", "same.txt", "same2.txt"}
        << QByteArray() << 0;
    // Padding counts characters, not bytes: "été" is three wide, so the rows without a left line
    // start with three spaces of padding and then " + ".
    QTest::newRow("UTF-8 output") << QStringList{"utf8.txt", "abc.txt"}
        << QByteArray("\xc3\xa9t\xc3\xa9 ! A\n    + B\n    + C\nChanges=3\n") << 1;
}

void TstCli::formats()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    TResult r = run(args);
    // The time of day after a header's name is diff's; exactUnifiedThroughPatch
    // holds it against diff's own.
    static const QRegularExpression stamp(QStringLiteral("^((---|\\+\\+\\+) [^\\t\\n]*)\\t[^\\n]*$"),
                                          QRegularExpression::MultilineOption);
    // The output is decoded so the pattern works on characters, then encoded back so the
    // comparison stays on bytes.
    r.out = QString::fromUtf8(r.out).replace(stamp, QStringLiteral("\\1")).toUtf8();
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
    QCOMPARE(r.err, QByteArray());
}

// Every row must end with status 2, no standard output, and one line on standard error that
// contains the mentions text.
void TstCli::trouble_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("missing file") << QStringList{"abc.txt", "nope.txt"} << "nope.txt";
    // run() turns "." into fDir itself, so this row compares a folder against a file.
    QTest::newRow("a folder") << QStringList{".", "abc.txt"} << "Cannot open";
    QTest::newRow("a folder twice, counting") << QStringList{"--count", ".", "."} << "Cannot open";
    QTest::newRow("one file") << QStringList{"abc.txt"} << "two files";
    QTest::newRow("three files") << QStringList{"abc.txt", "abc.txt", "abc.txt"} << "two files";
    QTest::newRow("unknown option") << QStringList{"--fast", "abc.txt", "abc.txt"} << "--fast";
    QTest::newRow("unknown option, identical files counted") << QStringList{"--count", "--fast", "abc.txt", "abc.txt"}
        << "--fast";
    QTest::newRow("three identical files counted") << QStringList{"--count", "abc.txt", "abc.txt", "abc.txt"}
        << "two files";
    // "--unified=x" starts with '-', so run() passes it on unchanged.
    QTest::newRow("context that is no number") << QStringList{"--unified=x", "abc.txt", "abc.txt"} << "context";
}

void TstCli::trouble()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const TResult r = run(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    // Exactly one line on standard error, beginning with the program's name and a colon.
    QVERIFY2(r.err.startsWith("parlune-compare: ") && r.err.count('\n') == 1, r.err.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(mentions), r.err.constData());
}

void TstCli::help()
{
    const TResult r = run({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    // Help must end with status 0 and must mention --records and the exit statuses.
    QVERIFY(r.out.contains("--records"));
    QVERIFY(r.out.contains("Exit status"));
}

void TstCli::shellUse_data()
{
    // $C is parlune-compare; the command runs in the test's folder.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("err");  // words on standard error, or "" for none
    // These rows go through a shell because run() would rewrite the argument, or because the input
    // is a pipe, a device or a redirected stream.
    QTest::newRow("-- before a name starting with -") << "cp abc.txt ./-dash.txt && $C --count -- -dash.txt abc.txt" << 0 << QByteArray();
    QTest::newRow("empty name") << "$C '' abc.txt" << 2 << QByteArray("empty file name");
    // printf builds a file name holding a byte that is not valid UTF-8; the command must still
    // open it by its bytes.
    QTest::newRow("name that is not UTF-8") << "n=$(printf 'n\\377.txt'); cp abc.txt \"$n\" && $C --count \"$n\" abc.txt"
        << 0 << QByteArray();
    // Every write to /dev/full fails with "No space left on device"; the command must report this
    // and end with status 2, on the identical-files shortcut as well.
    QTest::newRow("output cannot be written") << "$C abc.txt abc.txt >/dev/full" << 2 << QByteArray("No space left on device");
    QTest::newRow("count of identical files cannot be written") << "$C --count abc.txt abc.txt >/dev/full" << 2
        << QByteArray("No space left on device");
    // /dev/zero never reaches an end, so the command must refuse it with a message naming a device
    // rather than read it forever.
    QTest::newRow("endless device") << "$C /dev/zero abc.txt" << 2 << QByteArray("device");
    QTest::newRow("a pipe") << "printf 'A\\nB\\nC\\n' | $C --count /dev/stdin abc.txt" << 0 << QByteArray();
    // Written once, after the command opens it: the command must not open
    // it before it reads it.
    QTest::newRow("a named pipe, counting") << "mkfifo fifo && { printf 'A\\nB\\nC\\n' > fifo & } && $C --count fifo abc.txt"
        << 0 << QByteArray();
    // /dev/null reads as an empty text, which differs from abc.txt's three lines.
    QTest::newRow("/dev/null against a text") << "$C --count /dev/null abc.txt" << 1 << QByteArray();
    QTest::newRow("U+FEFF inside is text") << "printf 'A\\n\\357\\273\\277B\\nC\\n' > bom.txt && $C --count bom.txt abc.txt"
        << 1 << QByteArray();
    // One file named twice is the same as itself, its last line too.
    QTest::newRow("one file named twice") << "printf 'A\\nB\\n' > twice.txt && out=$($C -u twice.txt twice.txt) && test -z \"$out\""
        << 0 << QByteArray();
    QTest::newRow("one file named twice, no final break")
        << "printf 'A\\nB' > twice.txt && out=$($C -u twice.txt twice.txt) && test -z \"$out\"" << 0 << QByteArray();
    // After "--", "--count" is a file name, which leaves three names.
    QTest::newRow("-- before --count") << "$C -- --count abc.txt abc.txt" << 2 << QByteArray("two files");
    // One pipe named twice is read once and compared with itself.
    QTest::newRow("the same pipe on both sides") << "seq 1 200000 | $C --count /dev/stdin /dev/stdin | grep -qx Changes=0"
        << 0 << QByteArray();
    // The identical-bytes answer of --count refuses what the full comparison refuses.
    QTest::newRow("identical files past the line limit, --count")
        << "head -c 100000001 /dev/zero | tr '\\0' '\\n' > many.txt && $C --count many.txt many.txt" << 2
        << QByteArray("100,000,000 lines");
    // The command's front answers identical files alone; anything else
    // needs the comparison module beside it.
    QTest::newRow("the front without Qt") << "! readelf -d \"$C\" | grep -q libQt" << 0 << QByteArray();
    // A copy of the program in fDir has no module beside it. Identical files still get an answer,
    // while files that differ end with the load message.
    QTest::newRow("without its module, identical files") << "cp \"$C\" ./alone && ./alone --count abc.txt abc.txt"
        << 0 << QByteArray();
    QTest::newRow("without its module, files that differ") << "cp \"$C\" ./alone && ./alone --count abc.txt abd.txt"
        << 2 << QByteArray("parlune-compare: cannot load the comparison: ");
    // truncate makes a sparse 1 TiB file without writing data. rm removes it before the shell
    // exits with the command's own status.
    QTest::newRow("a file larger than a quarter of the memory")
        << "truncate -s 1T huge.txt && $C --count huge.txt abc.txt; s=$?; rm huge.txt; exit $s" << 2
        << QByteArray("a quarter of this machine's memory");
}

void TstCli::shellUse()
{
    QFETCH(QString, command);
    QFETCH(int, code);
    QFETCH(QByteArray, err);
    QProcess p;
    // The rows' commands use names relative to fDir, such as abc.txt and fifo.
    p.setWorkingDirectory(fDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's path reaches the command as the variable C, so each row quotes $C itself
    // instead of having the path pasted into its text.
    env.insert(QStringLiteral("C"), QStringLiteral(PARLUNE_COMPARE_EXE));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray stderrText = p.readAllStandardError();
    QCOMPARE(p.exitCode(), code);
    // An empty err column means nothing may appear on standard error; otherwise the text must
    // appear within a single line.
    if (err.isEmpty())
        QCOMPARE(stderrText, QByteArray());
    else
        QVERIFY2(stderrText.contains(err) && stderrText.count('\n') == 1, stderrText.constData());
}

// --count reads two large identical files on two threads; where no second
// thread can be had (the user may run one process only), it reads them on
// one instead of ending. Running as another user takes root.
void TstCli::identicalFilesWithoutASecondThread()
{
    // Changing to another user needs root, so the test is skipped otherwise.
    if (geteuid() != 0)
        QSKIP("only root can run the command as another user");
    // Adds search permission for others on fDir so the other user can reach long.txt and
    // long-copy.txt inside it.
    QVERIFY(QFile::setPermissions(fDir.path(), QFile::permissions(fDir.path()) | QFileDevice::ExeOther));
    QProcess p;
    p.setWorkingDirectory(fDir.path());
    // setpriv runs as another user and group with no extra groups, and prlimit --nproc=1 caps that
    // user's processes at one, so no second thread can start.
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups"), QStringLiteral("prlimit"),
                                        QStringLiteral("--nproc=1"), QStringLiteral(PARLUNE_COMPARE_EXE),
                                        QStringLiteral("--count"), QStringLiteral("long.txt"),
                                        QStringLiteral("long-copy.txt")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // Output and status must be the same as with two threads.
    QCOMPARE(p.readAllStandardOutput(), QByteArray("Changes=0\n"));
    QCOMPARE(p.exitCode(), 0);
}

// --count compares two files of one size through their mappings or copied
// out in pieces, whichever is faster on this machine; both ways, on two
// threads, find one byte changed anywhere, also after the pages compared
// through the mappings are let go.
// Past the size from which two threads compare, and past a whole page.
constexpr qsizetype kEitherWaySize = (20 << 20) + 3;

// Three ways times seven positions give 21 rows, plus two rows of whole pages. With kEitherWaySize
// at 20971523, the half is 10485761.
void TstCli::identicalFilesComparedEitherWay_data()
{
    QTest::addColumn<TMappedPair::TWay>("way");
    QTest::addColumn<qsizetype>("changed");  // the byte changed, or -1
    QTest::addColumn<qsizetype>("size");
    const qsizetype size = kEitherWaySize, half = size / 2;
    for (const auto &[wayName, way] : {std::pair{"in place", TMappedPair::TWay::InPlace},
                                       std::pair{"copied", TMappedPair::TWay::Copied},
                                       std::pair{"as the machine maps them", TMappedPair::TWay::Chosen}}) {
        // A value of -1 leaves both files identical; every other value is the index of the one
        // byte that changes.
        for (const auto &[where, at] : {std::pair{"nothing", qsizetype(-1)}, std::pair{"first byte", qsizetype(0)},
                                        std::pair{"past the first megabyte", qsizetype((1 << 20) + 3)},
                                        std::pair{"past the first pages let go", qsizetype((9 << 20) + 5)},
                                        std::pair{"before the half", half - 1}, std::pair{"at the half", half},
                                        std::pair{"last byte", size - 1}})
            QTest::addRow("%s, %s changed", wayName, where) << way << at << size;
    }
    // Files the size of whole pages, as those the system makes up as they
    // are read (/sys, where some map a device's memory), are read, not
    // mapped, however the comparison is asked to go.
    const qsizetype pages = 3 << 20;
    // 3 << 20 is 3145728 bytes, exactly 768 pages of 4096 bytes, and this is the case that
    // Mapped() is expected to refuse.
    for (const auto &[where, at] : {std::pair{"nothing", qsizetype(-1)}, std::pair{"last byte", pages - 1}})
        QTest::addRow("whole pages, in place asked, %s changed", where) << TMappedPair::TWay::InPlace << at << pages;
}

void TstCli::identicalFilesComparedEitherWay()
{
    QFETCH(TMappedPair::TWay, way);
    QFETCH(qsizetype, changed);
    QFETCH(qsizetype, size);
    // Each byte depends on its index, and each page is shifted by its page number, so neighbouring
    // pages differ and a change cannot match a copy of the same page elsewhere.
    QByteArray bytes(size, 'x');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + (i * 7 + i / 4096) % 26);
    // The left file is written before the change and the right file after it, so the two differ
    // only at the changed index.
    const QByteArray left = QFile::encodeName(file(QStringLiteral("either-left.txt"), bytes));
    if (changed >= 0)
        bytes[changed] = '!';
    const QByteArray right = QFile::encodeName(file(QStringLiteral("either-right.txt"), bytes));
    // The string is the prefix the pair puts before its messages;
    // identicalFilesChangedWhileCompared expects it at the start of the message.
    TMappedPair pair("tst_cli: ");
    QVERIFY(pair.Map(left.constData(), right.constData()));
    // The test expects the pair to map the files exactly when the size is not a whole number of
    // 4096-byte pages.
    QCOMPARE(pair.Mapped(), size % 4096 != 0);
    // Same() must find the files equal exactly when no byte was changed, whatever way is asked
    // for.
    QCOMPARE(pair.Same(way), changed < 0);
}

// A field of /proc/self/status in kB, or -1.
static qint64 statusKb(const char *field)
{
    // Reads the file line by line, finds the line that starts with field, and returns its first
    // number. For "VmHWM:   1234 kB" it returns 1234; a line whose number cannot be read gives 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The pages of two mapped files compared in place are let go as the
// comparison goes, so that it never holds both files: comparing two
// identical 64 MB files raises the peak memory by less than one file, not
// by both.
void TstCli::comparedPiecesAreLetGo()
{
    // 64 MiB plus 3 bytes is 67108867 bytes, which is not a whole number of pages, so the files
    // are mapped.
    const qsizetype size = (64 << 20) + 3;
    QByteArray bytes(size, 'x');
    // Every 4096-byte page starts with its own letter, and the rest of the page is 'x'.
    for (qsizetype i = 0; i < size; i += 4096)
        bytes[i] = char('a' + i / 4096 % 26);
    const QByteArray left = QFile::encodeName(file(QStringLiteral("big-left.txt"), bytes));
    const QByteArray right = QFile::encodeName(file(QStringLiteral("big-right.txt"), bytes));
    // The test's own copy is released so it cannot keep the peak high.
    bytes.clear();
    bytes.squeeze();
    TMappedPair pair("tst_cli: ");
    // The files are mapped before the peak is reset, so the mapping itself does not count as
    // growth.
    QVERIFY(pair.Map(left.constData(), right.constData()));
    // Writing 5 sets the peak to what the process holds now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened, written or flushed, the test is skipped instead of failed,
    // because the peak then cannot be reset.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1 || !clear.flush())
        QSKIP("the peak memory cannot be reset here");
    clear.close();
    // VmHWM is the process's peak resident memory, in kB.
    const qint64 before = statusKb("VmHWM:");
    QVERIFY(before > 0);
    QVERIFY(pair.Same(TMappedPair::TWay::InPlace));
    const qint64 grown = statusKb("VmHWM:") - before;
    // size / 1024 is one file's size in kB, 65536 here. Holding both files at once would raise the
    // peak by about twice that.
    QVERIFY2(grown < size / 1024, qPrintable(QStringLiteral("the peak grew by %1 kB").arg(grown)));
}

// --count maps two files of one size to compare their bytes. One cut short
// meanwhile ends the run with its name and status 2, as a failed read does,
// instead of with a crash; one that grows is not the same.
void TstCli::identicalFilesChangedWhileCompared_data()
{
    // The child's exit code is the result: 0 for same, 1 for not the same, 3 when the setup
    // failed, and 2 when the pair ends the process.
    QTest::addColumn<QByteArray>("change");  // what happens to the right file after mapping
    QTest::addColumn<int>("status");           // 0 same, 1 not the same, 2 ended
    QTest::addColumn<int>("lines");
    QTest::newRow("unchanged") << QByteArray() << 0 << 20000;
    QTest::newRow("grown") << QByteArray("grow") << 1 << 20000;
    QTest::newRow("cut short") << QByteArray("cut") << 2 << 20000;
    // About 24.9 MB of text, which is past the 4 << 20 (4194304) bytes from which the test asks
    // for the two-thread comparison.
    QTest::newRow("cut short, two halves on two threads") << QByteArray("cut") << 2 << 2000000;
}

// What a forked child wrote to the pipe read from fd until it ended; its
// wait status in status (not one that exited when it could not be had).
static QByteArray outputOfChild(int fd, pid_t child, int &status)
{
    // Reading stops only at end of file, which comes when the child closes the last write end. The
    // parent closes its own end first, so that moment is when the child exits.
    QByteArray message;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        message.append(buffer, got);
    ::close(fd);
    if (::waitpid(child, &status, 0) != child)
        status = -1;
    return message;
}

void TstCli::identicalFilesChangedWhileCompared()
{
    QFETCH(QByteArray, change);
    QFETCH(int, status);
    QFETCH(int, lines);
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    // For 20000 lines the text is 208890 bytes, which is one thread; for 2000000 lines it is
    // 24888890 bytes, which is two.
    const bool twoThreads = text.size() >= 4 << 20;
    const QByteArray left = QFile::encodeName(file(QStringLiteral("mapped-left.txt"), text));
    const QByteArray right = QFile::encodeName(file(QStringLiteral("mapped-right.txt"), text));
    TMappedPair pair("tst_cli: ");
    // The files are mapped before the fork, so the child inherits the mappings and then changes
    // the right file underneath them.
    QVERIFY(pair.Map(left.constData(), right.constData()));
    int err[2];
    QCOMPARE(::pipe(err), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls and the compare after a fork.
        ::dup2(err[1], STDERR_FILENO);
        // Exit code 3 marks a setup that failed, a status no row expects.
        if (change == "cut" && ::truncate(right.constData(), 0) != 0)
            ::_exit(3);
        if (change == "grow") {
            // Appending a byte makes the right file longer than its mapping.
            const int fd = ::open(right.constData(), O_WRONLY | O_APPEND);
            if (fd < 0 || ::write(fd, "x", 1) != 1)
                ::_exit(3);
        }
        ::_exit(pair.Same(twoThreads ? TMappedPair::TWay::InPlace : TMappedPair::TWay::Chosen) ? 0 : 1);
    }
    ::close(err[1]);
    int code = 0;
    const QByteArray message = outputOfChild(err[0], child, code);
    QVERIFY2(WIFEXITED(code), qPrintable(QStringLiteral("status %1").arg(code)));
    QCOMPARE(WEXITSTATUS(code), status);
    // Only an ended run writes anything, and then it is one line that names the right file.
    QCOMPARE(message, status == 2 ? "tst_cli: Cannot read file \"" + right + "\": it became shorter while it was read\n"
                                  : QByteArray());
}

void TstCli::countFromPipes_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("different") << "abcd.txt" << "axd.txt" << QByteArray("Changes=2\n");
    QTest::newRow("equal") << "abc.txt" << "abc.txt" << QByteArray("Changes=0\n");
}

void TstCli::countFromPipes()
{
    // Pipes can be read once: the texts must still be compared in full.
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QByteArray, out);
    QProcess p;
    // Bash's <(...) hands the command /dev/fd paths to pipes that can be read only once. $0 is the
    // program and $1 and $2 are the files, passed as arguments so no path is pasted into the
    // script.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("\"$0\" --count <(cat \"$1\") <(cat \"$2\")"),
                                    QStringLiteral(PARLUNE_COMPARE_EXE), fDir.filePath(left), fDir.filePath(right)});
    QVERIFY(p.waitForFinished(30000));
    // Only standard output is checked; the text must match what the command prints for regular
    // files.
    QCOMPARE(p.readAllStandardOutput(), out);
}

void TstCli::countAgreesWithRows_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    // The rows cover empty files, empty and blank lines, case, tabs, CRs, other encodings and
    // moved lines, where a separate count path is most likely to disagree with the full
    // comparison.
    QTest::newRow("empty against text") << QByteArray() << QByteArray("A\nB\n");
    QTest::newRow("text against empty") << QByteArray("A\nB\n") << QByteArray();
    QTest::newRow("both empty") << QByteArray() << QByteArray();
    QTest::newRow("only empty lines against text") << QByteArray("\n\n\n") << QByteArray("A\n");
    QTest::newRow("only empty lines on both sides") << QByteArray("\n\n") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("empty lines between") << QByteArray("A\n\nB\n\n\nC\n") << QByteArray("A\nB\nX\n\nC");
    QTest::newRow("blank lines are not empty") << QByteArray("A\n \nB\n") << QByteArray("A\n\t\nB\n");
    QTest::newRow("case and blanks") << QByteArray("Ab c\n\td\n") << QByteArray("a B C\nD   \n");
    QTest::newRow("tabs and CR") << QByteArray("\tx\ry\r\n") << QByteArray("    X\nz\n");
    // The length 10 is given because the bytes contain NULs, which would otherwise end the literal
    // early.
    QTest::newRow("UTF-16 against UTF-8") << QByteArray("\xFF\xFEz\0\n\0\xE9\0\n\0", 10)
                                          << QByteArray("Z\n\xC3\x89\nq\n");
    QTest::newRow("Latin-1 bytes") << QByteArray("\xE9t\xE9\nA\n") << QByteArray("\xC9T\xC9\nB\n");
    QTest::newRow("common ends") << QByteArray("a\nb\nc\nd\ne\nf\ng\n") << QByteArray("a\nb\nc\nX\ne\nf\ng\n");
    QTest::newRow("moved block") << QByteArray("1\n2\n3\n4\n5\n6\n") << QByteArray("4\n5\n6\n1\n2\n3\n");
    QTest::newRow("tabs against spaces, a line of tabs only")
        << QByteArray("\t\t\nA\tB\n\tc\xc3\xa9\n") << QByteArray("        \nA B\n\n    C\xc3\x89\n");
}

void TstCli::countAgreesWithRows()
{
    // --count takes a path of its own without rows: its count and status
    // must be those the full comparison ends with.
    // Under every rule: the count path reads tabs as they are whenever
    // blanks do not count.
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    file(QStringLiteral("count-left.txt"), left);
    file(QStringLiteral("count-right.txt"), right);
    // Five rules: the default, case counting, blanks counting, empty lines counting, and case and
    // empty lines counting together.
    const QStringList rules[] = {{}, {"--no-ignore-case"}, {"--no-ignore-blanks"}, {"--no-ignore-empty-lines"},
                                 {"--no-ignore-case", "--no-ignore-empty-lines"}};
    for (const QStringList &rule : rules) {
        const QStringList files{QStringLiteral("count-left.txt"), QStringLiteral("count-right.txt")};
        const TResult rows = run(rule + files);
        const TResult count = run(rule + QStringList{QStringLiteral("--count")} + files);
        // The rows run must end with a break and must not have failed, or its last line would not
        // be a count.
        QVERIFY2(rows.out.endsWith('\n') && rows.code != 2, rows.err.constData());
        // Drops the final '\n', splits the rest into lines, and keeps the last one with its break
        // added back: "A | A\nChanges=0\n" gives "Changes=0\n".
        const QByteArray last = rows.out.left(rows.out.size() - 1).split('\n').last() + '\n';
        QCOMPARE(count.out, last);
        QCOMPARE(count.code, rows.code);
    }
}

void TstCli::recursiveAgainstDiff_data()
{
    QTest::addColumn<quint32>("seed");
    // Each seed builds a different random tree, and every seed is run both with --exact and by
    // lines.
    QTest::addColumn<QString>("rule");  // the switch, or "" for the comparison's own rule
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        QTest::addRow("seed %u exact", seed) << seed << QStringLiteral("--exact");
        QTest::addRow("seed %u by lines", seed) << seed << QString();
    }
    // Seed 2 is the one given with this rule; the test checks that its tree has at least one file
    // that differs in case only.
    QTest::addRow("seed 2 by lines, case counts") << 2u << QStringLiteral("--no-ignore-case");
}

// Two random trees, the right one a changed copy of the left: with --exact
// the report is what diff -rq says; by lines, files that differ only in
// letter case drop out of it, unless the rule lets case count.
void TstCli::recursiveAgainstDiff()
{
    QFETCH(quint32, seed);
    QFETCH(QString, rule);
    // Case counts under both --exact and --no-ignore-case, so caseCounts is true whenever a rule
    // is given.
    const bool caseCounts = !rule.isEmpty();
    QRandomGenerator rng(seed);
    // Each row gets its own tree, for example "tree1exact/", "tree1/" or "tree2noignorecase/", so
    // that rows do not overwrite one another.
    const QString sub = QStringLiteral("tree%1%2/").arg(seed).arg(QString(rule).remove(u'-'));
    const QString left = fDir.filePath(sub + u'L'), right = fDir.filePath(sub + u'R');
    const QStringList names{"a", "B", "a-b", "a.b", "a_b", "ab", "z", "\xc3\xa9"};
    // Picks one of the names and appends 0, 1 or 2, as in "a-b1", so the names often collide and
    // sort close together.
    auto name = [&] { return names[rng.bounded(names.size())] + QString::number(rng.bounded(3)); };
    auto content = [&] {
        QByteArray text;
        for (int i = rng.bounded(6); i > 0; --i)
            text += "line " + QByteArray::number(rng.bounded(4)) + '\n';
        return text;
    };
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QStringList caseOnly;  // relative paths whose right copy differs in letter case only
    auto fill = [&](auto &&self, const QString &rel, int depth) -> void {
        QDir().mkpath(left + rel);
        QDir().mkpath(right + rel);
        // Two to six entries per folder.
        for (int i = rng.bounded(2, 7); i > 0; --i) {
            const QString path = rel + u'/' + name();
            // A name already used on either side is skipped, so no entry is written twice.
            if (QFileInfo::exists(left + path) || QFileInfo::exists(right + path))
                continue;
            // what runs from 0 to 19. Values 0–3 make a subfolder up to depth 3; 4 makes the file
            // on the right only; 5 on the left only; 6 a file against a folder; 7 adds a line on
            // the right; 8 upper-cases the right copy; every other value leaves it identical.
            const int what = rng.bounded(20);
            if (depth < 3 && what < 4) {
                self(self, path, depth + 1);
                continue;
            }
            const QByteArray text = content();
            if (what != 4)
                write(left + path, text);
            if (what == 5)
                continue;  // left only
            if (what == 6)
                QDir().mkpath(right + path);
            else if (what == 7)
                write(right + path, text + "more\n");
            else if (what == 8 && text.contains("line")) {
                write(right + path, text.toUpper());
                caseOnly << path;
            } else
                write(right + path, text);
        }
    };
    fill(fill, QString(), 0);
    if (rule == QStringLiteral("--no-ignore-case"))
        QVERIFY2(!caseOnly.isEmpty(), "no file differs in letter case only: the row shows nothing of the rule");

    QProcess diff;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps diff's messages in their untranslated English, which is what the command's
    // output is held against.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    diff.setProcessEnvironment(env);
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), left, right});
    QVERIFY(diff.waitForFinished(30000));
    QByteArray expected = diff.readAllStandardOutput();
    // Under the default rule, case-only differences must not be reported, so their lines are taken
    // out of diff's report.
    if (!caseCounts)
        for (const QString &path : std::as_const(caseOnly))
            expected.replace("Files " + (left + path).toUtf8() + " and " + (right + path).toUtf8() + " differ\n", "");

    // run() makes these relative names absolute in fDir, so the command prints the same paths that
    // diff printed.
    QStringList args{QStringLiteral("-r"), sub + u'L', sub + u'R'};
    if (!rule.isEmpty())
        args.prepend(rule);
    const TResult r = run(args);
    QCOMPARE(r.out, expected);
    QCOMPARE(r.code, expected.isEmpty() ? 0 : 1);
    QVERIFY(r.err.isEmpty());
}

void TstCli::unifiedAgainstDiff_data()
{
    QTest::addColumn<quint32>("seed");
    // Forty random pairs of files.
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Random pairs with empty lines, case and blank variants and a missing
// final break. With --exact the removed and added lines are diff
// --minimal's, and patch turns the left file into the right one byte for
// byte; by the default rule, patch still applies the hunks.
void TstCli::unifiedAgainstDiff()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // Variants of "alpha" in case, inner blanks, a trailing tab, trailing spaces and a trailing
    // CR; the empty entry makes an empty line.
    const QList<QByteArray> pool{"alpha", "Alpha", "al pha", "alpha\t", "alpha    ", "", "beta", "BETA", "  gamma", "delta",
                                 "alpha\r"};
    auto text = [&] {
        QByteArray t;
        // Up to 13 lines from the pool.
        for (int i = rng.bounded(0, 14); i > 0; --i)
            t += pool[rng.bounded(pool.size())] + '\n';
        if (!t.isEmpty() && rng.bounded(3) == 0)
            t.chop(t.endsWith("\r\n") ? 2 : 1);  // no final break (and no CR alone, which patch reads otherwise)
        return t;
    };
    const QString leftName = QStringLiteral("ul%1.txt").arg(seed), rightName = QStringLiteral("ur%1.txt").arg(seed);
    const QByteArray leftText = text(), rightText = text();
    const QString left = file(leftName, leftText);
    const QString right = file(rightName, rightText);
    // Runs a program, feeds it input on standard input, and returns its exit code together with
    // its standard output.
    const auto tool = [](const QString &program, const QStringList &args, const QByteArray &input = {}) {
        QProcess p;
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return std::pair{p.exitCode(), p.readAllStandardOutput()};
    };
    // Counts the lines that start with sign but not with three of it, which leaves out the --- and
    // +++ headers. For diff's normal format the signs are '<' and '>'.
    const auto lines = [](const QByteArray &out, char sign) {
        int n = 0;
        for (const QByteArray &l : out.split('\n'))
            n += l.startsWith(sign) && !l.startsWith(QByteArray(3, sign));
        return n;
    };

    const TResult exact = run({QStringLiteral("--exact"), QStringLiteral("-u"), leftName, rightName});
    const QByteArray minimal = tool(QStringLiteral("diff"), {QStringLiteral("--minimal"), left, right}).second;
    // The exact unified output must remove and add as many lines as diff --minimal does, which
    // means its script is just as short.
    QCOMPARE(lines(exact.out, '-'), lines(minimal, '<'));
    QCOMPARE(lines(exact.out, '+'), lines(minimal, '>'));
    QCOMPARE(exact.code, leftText == rightText ? 0 : 1);
    const QString patched = fDir.filePath(QStringLiteral("up%1.txt").arg(seed));
    // patch reads the unified output from standard input and writes the patched left file to a
    // file of its own, leaving the left file as it is.
    const auto applied = tool(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-o"), patched, left}, exact.out);
    QCOMPARE(applied.first, 0);
    QFile a(patched), b(right);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());

    const TResult byRule = run({QStringLiteral("-u"), leftName, rightName});
    // Real context on both ends of every hunk: patch needs no fuzz.
    const auto dryRun = tool(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-F0"), QStringLiteral("--dry-run"), left}, byRule.out);
    // On failure, the message shows the command's output.
    QVERIFY2(dryRun.first == 0, byRule.out.constData());
}

void TstCli::recursiveSpecialEntries_data()
{
    // The roots as given to the command; diff is given diffLeftRoot instead.
    QTest::addColumn<QString>("leftRoot");  // as given on the command line
    QTest::addColumn<QString>("rightRoot");
    QTest::addColumn<QString>("diffLeftRoot");  // diff --no-dereference would not follow a root link
    QTest::newRow("plain roots") << "sp/L" << "sp/R" << "sp/L";
    QTest::newRow("roots with a slash") << "sp/L/" << "sp/R/" << "sp/L/";
    QTest::newRow("a root that is a link to a folder") << "sp/toL" << "sp/R" << "sp/L";
}

// FIFOs, devices and links are told apart as diff -rq --no-dereference
// tells them, in its words; roots are named as given and followed.
void TstCli::recursiveSpecialEntries()
{
    QFETCH(QString, leftRoot);
    QFETCH(QString, rightRoot);
    QFETCH(QString, diffLeftRoot);
    QDir dir(fDir.path());
    // The tree is built once, by the first row, and the later rows reuse it.
    if (!dir.exists(QStringLiteral("sp"))) {
        QVERIFY(dir.mkpath(QStringLiteral("sp/L")) && dir.mkpath(QStringLiteral("sp/R")));
        const auto at = [&](const char *rel) { return QFile::encodeName(fDir.filePath(QLatin1String(rel))); };
        // Two fifos that match by name, and a fifo on the left against a device or a file on the
        // right.
        for (const char *fifo : {"sp/L/fifos", "sp/R/fifos", "sp/L/fifo-device"})
            QCOMPARE(::mkfifo(at(fifo).constData(), 0600), 0);
        // Links named link point to different targets and must be reported; links named same-link
        // point to the same target and must not.
        QCOMPARE(::symlink("x", at("sp/L/link").constData()), 0);
        QCOMPARE(::symlink("y", at("sp/R/link").constData()), 0);
        QCOMPARE(::symlink("same", at("sp/L/same-link").constData()), 0);
        QCOMPARE(::symlink("same", at("sp/R/same-link").constData()), 0);
        // A link to the left folder, used as a root by the third row.
        QCOMPARE(::symlink("L", at("sp/toL").constData()), 0);
        file(QStringLiteral("sp/L/f"), "one\n");
        file(QStringLiteral("sp/R/f"), "two\n");
        // Devices need the right to make them: where it is missing, the
        // FIFO against a regular file stands in.
        const bool devices = ::mknod(at("sp/R/fifo-device").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        if (devices) {
            QCOMPARE(::mknod(at("sp/L/same-device").constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
            QCOMPARE(::mknod(at("sp/R/same-device").constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
            QCOMPARE(::mknod(at("sp/L/other-device").constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
            QCOMPARE(::mknod(at("sp/R/other-device").constData(), S_IFCHR | 0600, makedev(1, 5)), 0);
        } else {
            // Without the right to make devices, the right fifo-device entry is a regular file, so
            // the left fifo is still compared against something that is not a fifo.
            file(QStringLiteral("sp/R/fifo-device"), "x\n");
        }
    }
    QProcess diff;
    diff.setWorkingDirectory(fDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    diff.setProcessEnvironment(env);
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), QStringLiteral("--no-dereference"), diffLeftRoot, rightRoot});
    QVERIFY(diff.waitForFinished(30000));
    // diff names the left side by the path it was given. Swapping in the root as given, for
    // example "sp/L/" for "sp/toL/", makes the expected text name it the way the command must.
    const QByteArray expected = diff.readAllStandardOutput().replace(diffLeftRoot.toUtf8() + '/', leftRoot.toUtf8() + '/');
    // Checks that the tree really produced a link report and a fifo report, so an empty comparison
    // cannot pass by accident.
    QVERIFY(expected.contains("Symbolic links") && expected.contains("is a fifo while"));

    QProcess ours;
    ours.setWorkingDirectory(fDir.path());
    ours.start(QStringLiteral(PARLUNE_COMPARE_EXE), {QStringLiteral("-r"), leftRoot, rightRoot});
    QVERIFY(ours.waitForFinished(30000));
    QCOMPARE(ours.readAllStandardOutput(), expected);
    QCOMPARE(ours.readAllStandardError(), QByteArray());
    // Status 1, because the trees differ.
    QCOMPARE(ours.exitCode(), 1);
}

void TstCli::exactBytes_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("code");
    const QStringList count{"--exact", "--count"};
    // --exact keeps the CR as part of the line, so each pair is a change, even though the rows
    // print both sides as "a".
    QTest::newRow("CR LF against LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n") << QStringList{"--exact"}
        << QByteArray("a ! a\nb ! b\nChanges=2\n") << 1;
    QTest::newRow("CR LF against LF, trailing CRs stripped") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n")
        << QStringList{"--exact", "--strip-trailing-cr", "--count"} << QByteArray("Changes=0\n") << 0;
    // --strip-trailing-cr removes only a CR that comes just before a LF, so "a\rb" stays a single
    // line that differs.
    QTest::newRow("a CR alone is not stripped") << QByteArray("a\rb\n") << QByteArray("a\nb\n")
        << QStringList{"--exact", "--strip-trailing-cr", "--count"} << QByteArray("Changes=1\n") << 1;
    QTest::newRow("byte-order mark against none") << QByteArray("\xEF\xBB\xBF" "abc\n") << QByteArray("abc\n") << count
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("Latin-1 against UTF-8") << QByteArray("caf\xE9\n") << QByteArray("caf\xC3\xA9\n") << count
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("no final break against one") << QByteArray("x") << QByteArray("x\n") << count
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("an empty line against an empty file") << QByteArray("\n") << QByteArray() << count
        << QByteArray("Changes=1\n") << 1;
    QTest::newRow("two empty files") << QByteArray() << QByteArray() << count << QByteArray("Changes=0\n") << 0;
    QTest::newRow("lone CRs") << QByteArray("a\rb\r") << QByteArray("a\rc\r") << count << QByteArray("Changes=1\n") << 1;
    // The byte lengths 8 and 6 are given because these UTF-16 texts contain NULs.
    QTest::newRow("UTF-16 CR LF against LF") << QByteArray("\xFF\xFEx\0\r\0\n\0", 8) << QByteArray("\xFF\xFEx\0\n\0", 6)
        << QStringList{"--exact"} << QByteArray("x ! x\nChanges=1\n") << 1;
    // The shortest script over lines with their breaks: the last left line
    // has none, so the right file's y pairs with the earlier y.
    QByteArray lastWithout = "y\n";
    // The left file is "y", the lines "l1" to "l53", and a last "y" without a break: 55 lines. The
    // right file's "y\n" pairs with the first "y", so 54 lines are deleted.
    for (int i = 1; i <= 53; ++i)
        lastWithout += "l" + QByteArray::number(i) + '\n';
    QTest::newRow("a last line without a break is not the same line") << lastWithout + "y" << QByteArray("y\n")
        << QStringList{"--exact", "--records"} << [] {
               QByteArray records = "ckNone 0 0\n";
               for (int i = 1; i <= 54; ++i)
                   records += "ckDelete " + QByteArray::number(i) + " 0\n";
               return records + "Changes=54\n";
           }() << 1;
}

// --exact compares the lines' bytes, their breaks included, as diff does.
void TstCli::exactBytes()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, out);
    QFETCH(int, code);
    file(QStringLiteral("xl.txt"), left);
    file(QStringLiteral("xr.txt"), right);
    // The options come before the two file names, which run() turns into paths in fDir.
    const TResult r = run(options + QStringList{QStringLiteral("xl.txt"), QStringLiteral("xr.txt")});
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
    QCOMPARE(r.err, QByteArray());
}

void TstCli::exactUnifiedThroughPatch_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("breaks");
    QTest::addColumn<bool>("finalBreak");
    // 6 encodings × 4 kinds of break × with or without a final break = 48 rows.
    for (const QString encoding : {"UTF-8", "UTF-8 BOM", "Latin-1", "UTF-16 LE", "UTF-16 BE", "UTF-8 with NUL"})
        for (const QString breaks : {"LF", "CR LF", "mixed", "CR"})
            for (const bool finalBreak : {true, false})
                QTest::addRow("%s, %s, %s", qPrintable(encoding), qPrintable(breaks),
                              finalBreak ? "final break" : "no final break")
                    << encoding << breaks << finalBreak;
}

// For every file patch reads line by line, --exact -u | patch turns the left
// file into the right one byte for byte, and its headers are diff's; files
// split otherwise (UTF-16, CRs alone) get readable UTF-8 lines.
void TstCli::exactUnifiedThroughPatch()
{
    QFETCH(QString, encoding);
    QFETCH(QString, breaks);
    QFETCH(bool, finalBreak);
    const QStringList leftLines{"first", "s\u00e9cond", "\tthird", "", "fifth", "sixth", "seventh", "eighth", "ninth"};
    // The right file changes the second line, drops "fifth" and adds "tenth", so the diff has a
    // changed line, a removed line and an added line.
    QStringList rightLines = leftLines;
    rightLines[1] = QStringLiteral("s\u00e9cond, changed");
    rightLines.removeAt(4);
    rightLines.append(QStringLiteral("tenth"));
    const auto encode = [&](const QStringList &lines, int breakShift) {
        QString text;
        for (int i = 0; i < lines.size(); ++i) {
            text += lines[i];
            // The "UTF-8 with NUL" rows put a NUL right after the third line's text.
            if (encoding == QLatin1String("UTF-8 with NUL") && i == 2)
                text += QChar(0);
            // With mixed breaks, line i gets a LF or a CR LF depending on (i + breakShift) % 2.
            // Left and right differ in break on every line before the removed "fifth"; after it,
            // the shift of one index lines them up again.
            const int kind = breaks == QLatin1String("mixed") ? (i + breakShift) % 2 : 0;
            const QString lf = breaks == QLatin1String("CR") ? QStringLiteral("\r")
                             : breaks == QLatin1String("CR LF") || kind ? QStringLiteral("\r\n") : QStringLiteral("\n");
            // Every line gets a break except the last, which gets one only when finalBreak is set.
            if (i + 1 < lines.size() || finalBreak)
                text += lf;
        }
        if (encoding == QLatin1String("Latin-1"))
            return text.toLatin1();
        // UTF-16 starts with the byte-order mark for its byte order, then writes each QChar as two
        // bytes in that order.
        if (encoding.startsWith(QLatin1String("UTF-16"))) {
            const bool le = encoding.endsWith(QLatin1String("LE"));
            QByteArray bytes = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            for (const QChar c : text) {
                const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
                bytes += le ? QByteArray{&lo, 1} + hi : QByteArray{&hi, 1} + lo;
            }
            return bytes;
        }
        return (encoding == QLatin1String("UTF-8 BOM") ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    };
    // The right file's bytes are kept, because the patched left file must equal them exactly.
    const QByteArray rightBytes = encode(rightLines, 1);
    const QString left = file(QStringLiteral("pl.txt"), encode(leftLines, 0));
    const QString right = file(QStringLiteral("pr.txt"), rightBytes);
    const TResult r = run({QStringLiteral("--exact"), QStringLiteral("-u"), QStringLiteral("pl.txt"), QStringLiteral("pr.txt")});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QByteArray());
    // patch reads lines split on LF in a byte-oriented encoding. For the other encodings, the test
    // only checks that the changed lines appear as readable UTF-8.
    const bool patchReads = !encoding.startsWith(QLatin1String("UTF-16")) && breaks != QLatin1String("CR");
    if (!patchReads) {
        QVERIFY2(r.out.contains("\n+s\u00e9cond, changed\n") || r.out.contains("\n+s\xc3\xa9" "cond, changed\n"), r.out.constData());
        QVERIFY(r.out.contains("\n-fifth\n"));
        return;
    }
    QProcess diff;
    // -a makes diff treat the NUL row as text instead of reporting binary files.
    diff.start(QStringLiteral("diff"), {QStringLiteral("-a"), QStringLiteral("-u"), left, right});
    QVERIFY(diff.waitForFinished(30000));
    const QList<QByteArray> ours = r.out.split('\n'), theirs = diff.readAllStandardOutput().split('\n');
    QVERIFY(ours.size() > 2 && theirs.size() > 2);
    // The first two lines are the headers; they must match diff's exactly, time stamps included.
    QCOMPARE(ours.mid(0, 2), theirs.mid(0, 2));
    QProcess patch;
    const QString patched = fDir.filePath(QStringLiteral("pout.txt"));
    // -F0 allows no fuzz, so the hunks must apply at exactly the lines they name.
    patch.start(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-F0"), QStringLiteral("-o"), patched, left});
    patch.write(r.out);
    patch.closeWriteChannel();
    QVERIFY(patch.waitForFinished(30000));
    QVERIFY2(patch.exitCode() == 0, patch.readAllStandardOutput().constData());
    QFile out(patched);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), rightBytes);
}

// Two threads that both reach a cut short file's end write one message: the
// first writer blocks on a full pipe until it is read, so the second comes
// while the first is still writing.
void TstCli::faultMessageWrittenOnce()
{
    int err[2];
    QCOMPARE(::pipe(err), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::fcntl(err[1], F_SETFL, O_NONBLOCK);
        char fill[4096];
        std::memset(fill, '.', sizeof fill);
        while (::write(err[1], fill, sizeof fill) > 0) {
        }
        ::fcntl(err[1], F_SETFL, 0);
        ::dup2(err[1], STDERR_FILENO);
        // The detached thread calls first, and its write blocks on the full pipe.
        std::thread([] { MappedFault::EndWith("first\n", 6); }).detach();
        ::usleep(100000);
        MappedFault::EndWith("second\n", 7);
    }
    ::close(err[1]);
    ::usleep(300000);
    int code = 0;
    QByteArray message = outputOfChild(err[0], child, code);
    QVERIFY(WIFEXITED(code));
    // The test expects the child to end with status 2.
    QCOMPARE(WEXITSTATUS(code), 2);
    // Once the filler dots are removed, only the first call's message may remain.
    message.replace('.', "");
    QCOMPARE(message, QByteArray("first\n"));
}

// In a chroot or container without /proc the front finds its module from
// the name it was started by.
void TstCli::moduleFoundWithoutProc()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's runtime reads /proc on its own, so the run could fail for reasons
    // that are not the command's.
    QSKIP("the address sanitizer's runtime reads /proc itself");
#endif
    // Probes whether a private mount namespace can be made here.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        QSKIP("needs a mount namespace of its own (root)");
    QProcess p;
    p.setWorkingDirectory(fDir.path());
    // Inside its own mount namespace, the shell mounts an empty tmpfs over /proc, so the command
    // finds no entries there while the host's /proc stays untouched.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs none /proc && \"%1\" --count abc.txt abd.txt").arg(PARLUNE_COMPARE_EXE)});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.readAllStandardOutput(), QByteArray("Changes=1\n"));
    // Files that differ need the module, so a count of 1 shows that the front found and loaded it.
    QCOMPARE(p.exitCode(), 1);
}

// Builds main with a QCoreApplication, without a GUI, and runs every slot of TstCli.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
