#include "folders/FolderCompare.h"

#include "FolderFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Folders;

class TstFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statuses_data();
    void statuses();
    void specialEntriesAreNotOpened();
    void ignoredNamesAreLeftOut();
    void ignorePatterns_data();
    void ignorePatterns();
    void streamingTellsEachEntryInOrder();
    void unreadableRootIsAnError();
    void tabsAsTheFileWindowReadsThem();
    void stopEndsAPairsComparison();
    void fileSwappedForAFifo();
    void complaintsApart();
    void cleanupTestCase();

private:
    void write(const QString &rel, const QByteArray &bytes);
    const TEntry *find(const QByteArray &path) const;
    QTemporaryDir fDir;
    QByteArray fLeft, fRight;
    std::vector<TEntry> fEntries;
};

void TstFolders::write(const QString &rel, const QByteArray &bytes)
{
    QVERIFY(FolderFixture::Write(fDir, rel, bytes));
}

const TEntry *TstFolders::find(const QByteArray &path) const
{
    for (const TEntry &e : fEntries)
        if (e.path == path)
            return &e;
    return nullptr;
}

// One tree pair holding each status once, a link loop, a FIFO, a name that
// is not UTF-8 and, when not running as root, a file nobody may read.
void TstFolders::initTestCase()
{
    fLeft = QFile::encodeName(fDir.filePath(QStringLiteral("L")));
    fRight = QFile::encodeName(fDir.filePath(QStringLiteral("R")));
    QVERIFY(FolderFixture::MakeTrees(fDir, QStringLiteral("sub")));
    fEntries = CompareTrees(fLeft, fRight, TOptions{});
}

void TstFolders::statuses_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<TStatus>("status");
    QTest::newRow("byte-equal") << QByteArray("same.txt") << TStatus::Same;
    QTest::newRow("equal by lines") << QByteArray("sub/rule.txt") << TStatus::EqualByRule;
    QTest::newRow("differs") << QByteArray("sub/differs.txt") << TStatus::Differs;
    QTest::newRow("binary") << QByteArray("bin.dat") << TStatus::DiffersBinary;
    QTest::newRow("left only") << QByteArray("left.txt") << TStatus::OnlyLeft;
    QTest::newRow("right only") << QByteArray("right.txt") << TStatus::OnlyRight;
    QTest::newRow("file and folder") << QByteArray("kind") << TStatus::KindMismatch;
    QTest::newRow("link loop, same target") << QByteArray("loop") << TStatus::Same;
    QTest::newRow("not UTF-8") << QByteArray("name\xff.txt") << TStatus::Differs;
    if (::geteuid() != 0)
        QTest::newRow("unreadable") << QByteArray("secret.txt") << TStatus::Unreadable;
}

void TstFolders::statuses()
{
    QFETCH(QByteArray, path);
    QFETCH(TStatus, status);
    const TEntry *e = find(path);
    QVERIFY(e);
    QCOMPARE(e->status, status);
    if (status == TStatus::Unreadable)
        QVERIFY(!e->reason.isEmpty());
    QVERIFY(!e->pending);
    // One entry compared on its own (as after a save) agrees with the walk.
    QCOMPARE(CompareEntry(fLeft, fRight, path, TOptions{}).status, status);
}

// Links and FIFOs are listed as what they are and never entered or opened
// (opening a FIFO without a writer would block the listing).
void TstFolders::specialEntriesAreNotOpened()
{
    const TEntry *loop = find("loop");
    QVERIFY(loop);
    QCOMPARE(loop->sides[TSide::Left].kind, TKind::Link);
    QCOMPARE(loop->sides[TSide::Left].linkTarget, QByteArray(".."));
    QVERIFY(!find("loop/same.txt"));
    const TEntry *fifo = find("fifo");
    QVERIFY(fifo);
    QCOMPARE(fifo->sides[TSide::Right].kind, TKind::Special);
}

void TstFolders::ignoredNamesAreLeftOut()
{
    TOptions options;
    options.ignore = {"sub", "kind"};
    const std::vector<TEntry> entries = CompareTrees(fLeft, fRight, options);
    for (const TEntry &e : entries)
        QVERIFY2(!e.path.startsWith("sub") && e.path != "kind", e.path.constData());
    QVERIFY(entries.size() < fEntries.size());
}

// Shell patterns match whole names; a leading dot is matched only by a dot.
void TstFolders::ignorePatterns_data()
{
    QTest::addColumn<QByteArrayList>("patterns");
    QTest::addColumn<QByteArrayList>("leftOut");
    QTest::addColumn<QByteArrayList>("kept");
    QTest::newRow("star") << QByteArrayList{"*.dat"} << QByteArrayList{"bin.dat"}
                          << QByteArrayList{"same.txt", "sub/rule.txt"};
    QTest::newRow("star in a folder too") << QByteArrayList{"r*.txt"} << QByteArrayList{"right.txt", "sub/rule.txt"}
                                          << QByteArrayList{"sub/differs.txt", "left.txt"};
    QTest::newRow("question mark") << QByteArrayList{"?ind"} << QByteArrayList{"kind"} << QByteArrayList{"same.txt"};
    QTest::newRow("whole names only") << QByteArrayList{"same"} << QByteArrayList{} << QByteArrayList{"same.txt"};
}

void TstFolders::ignorePatterns()
{
    QFETCH(QByteArrayList, patterns);
    QFETCH(QByteArrayList, leftOut);
    QFETCH(QByteArrayList, kept);
    TOptions options;
    options.ignore = patterns;
    const std::vector<TEntry> walked = CompareTrees(fLeft, fRight, options);
    auto has = [&](const QByteArray &path) {
        return std::any_of(walked.begin(), walked.end(), [&](const TEntry &e) { return e.path == path; });
    };
    for (const QByteArray &path : leftOut)
        QVERIFY2(!has(path), path.constData());
    for (const QByteArray &path : kept)
        QVERIFY2(has(path), path.constData());
}

// A walk that is listened to tells every entry once, in the numbering of
// the result, a folder's children together; the status of a pair comes
// after its listing, and the final statuses are the result's.
void TstFolders::streamingTellsEachEntryInOrder()
{
    QMutex lock;
    std::vector<TEntry> told;
    QList<qsizetype> settledBeforeListed;
    QList<QByteArray> mixedBatches;
    TProgress progress;
    progress.listed = [&](qsizetype first, std::vector<TEntry> entries) {
        QMutexLocker hold(&lock);
        if (first != qsizetype(told.size()))
            mixedBatches << "numbered out of order";
        const QByteArray &one = entries.front().path;
        const QByteArray folder = one.left(std::max<qsizetype>(one.lastIndexOf('/'), 0));
        for (TEntry &e : entries) {
            if (e.path.left(std::max<qsizetype>(e.path.lastIndexOf('/'), 0)) != folder)
                mixedBatches << e.path;
            told.push_back(std::move(e));
        }
    };
    progress.settled = [&](qsizetype index, TStatus status, const QString &reason) {
        QMutexLocker hold(&lock);
        if (index >= qsizetype(told.size())) {
            settledBeforeListed << index;
            return;
        }
        told[size_t(index)].status = status;
        told[size_t(index)].reason = reason;
        told[size_t(index)].pending = false;
    };
    const std::vector<TEntry> result = CompareTrees(fLeft, fRight, TOptions{}, &progress);
    QVERIFY(settledBeforeListed.isEmpty());
    QVERIFY2(mixedBatches.isEmpty(), mixedBatches.join(' ').constData());
    QCOMPARE(told.size(), result.size());
    for (size_t i = 0; i < result.size(); ++i) {
        QCOMPARE(told[i].path, result[i].path);
        QCOMPARE(told[i].status, result[i].status);
        QVERIFY2(!told[i].pending, told[i].path.constData());
    }
}

// A root that cannot be listed is an error that names it, rather than a
// tree where the other side's every entry looks like its own alone.
void TstFolders::unreadableRootIsAnError()
{
    QList<QByteArray> roots{fDir.filePath(QStringLiteral("gone")).toUtf8()};
    if (::geteuid() != 0) {
        const QByteArray locked = QFile::encodeName(fDir.filePath(QStringLiteral("locked")));
        QVERIFY(QDir().mkpath(QFile::decodeName(locked)));
        QVERIFY(::chmod(locked.constData(), 0) == 0);
        roots << locked;
    }
    for (const QByteArray &root : roots) {
        for (const bool rootLeft : {true, false}) {
            QString error;
            try {
                CompareTrees(rootLeft ? root : fRight, rootLeft ? fRight : root, TOptions{});
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            QVERIFY2(error.startsWith(QStringLiteral("Cannot read the folder ") + QFile::decodeName(root)),
                     qPrintable(error));
        }
        ::chmod(root.constData(), 0700);  // so that the folder can be removed
    }
}

// Where blanks count, a tab is a tab, not the 4 spaces the file window
// shows for it, as that window's comparison reads it too.
void TstFolders::tabsAsTheFileWindowReadsThem()
{
    write(QStringLiteral("tabs/a.txt"), "\tx\n");
    write(QStringLiteral("tabs/b.txt"), "    x\n");
    write(QStringLiteral("tabs/c.txt"), "  x\n");
    const auto pair = [&](const char *other, bool blanksCount) {
        TOptions options;
        options.rule.ignoreBlanks = !blanksCount;
        return ComparePair(QFile::encodeName(fDir.filePath(QStringLiteral("tabs/a.txt"))),
                           QFile::encodeName(fDir.filePath(QStringLiteral("tabs/") + QLatin1String(other))), options);
    };
    QCOMPARE(pair("b.txt", true), TStatus::Differs);
    QCOMPARE(pair("b.txt", false), TStatus::EqualByRule);
    QCOMPARE(pair("c.txt", true), TStatus::Differs);
    QCOMPARE(pair("c.txt", false), TStatus::EqualByRule);
}

// A walk's stop reaches the comparison of a pair: two files of one size
// that differ only at their end are not read to it (the status of a pair
// compared under a stop is not used).
void TstFolders::stopEndsAPairsComparison()
{
    QByteArray bytes(4 << 20, 'x');
    write(QStringLiteral("stop/a.bin"), bytes);
    bytes.back() = 'y';
    write(QStringLiteral("stop/b.bin"), bytes);
    const QByteArray a = QFile::encodeName(fDir.filePath(QStringLiteral("stop/a.bin")));
    const QByteArray b = QFile::encodeName(fDir.filePath(QStringLiteral("stop/b.bin")));
    TOptions options;
    QVERIFY(ComparePair(a, b, options) != TStatus::Same);
    const std::atomic<bool> stop{true};
    options.stop = &stop;
    QCOMPARE(ComparePair(a, b, options), TStatus::Same);
}

// A file listed as a regular file and replaced by a FIFO before its pair is
// compared: nothing blocks, and the report says what it is now.
void TstFolders::fileSwappedForAFifo()
{
    write(QStringLiteral("swap/a.txt"), "a\n");
    const QByteArray fifo = QFile::encodeName(fDir.filePath(QStringLiteral("swap/b.txt")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray a = QFile::encodeName(fDir.filePath(QStringLiteral("swap/a.txt")));
    QString reason;
    QCOMPARE(ComparePair(a, fifo, TOptions{}, &reason), TStatus::KindMismatch);
    QCOMPARE(reason, QString::fromLocal8Bit(fifo) + QStringLiteral(" changed while it was compared: it is now a fifo"));
    TEntry e;
    e.path = "b.txt";
    e.status = TStatus::KindMismatch;
    e.reason = reason;
    QByteArray complaints;
    QCOMPARE(RecursiveReport("x", "y", {e}, &complaints), "File " + fifo + " changed while it was compared: it is now a fifo\n");
}

// Entries that could not be compared are complaints, not lines of the report.
void TstFolders::complaintsApart()
{
    TEntry unreadable;
    unreadable.path = "sub/f";
    unreadable.status = TStatus::Unreadable;
    unreadable.reason = QStringLiteral("Permission denied");
    TEntry differs;
    differs.path = "g";
    differs.status = TStatus::Differs;
    QByteArray complaints;
    QCOMPARE(RecursiveReport("a/", "b", {unreadable, differs}, &complaints), QByteArray("Files a/g and b/g differ\n"));
    QCOMPARE(complaints, QByteArray("Cannot compare a/sub/f and b/sub/f: Permission denied\n"));
}

void TstFolders::cleanupTestCase()
{
    ::chmod((fLeft + "/secret.txt").constData(), 0600);
    // QDir cannot remove a name that is not UTF-8.
    for (const QByteArray &root : {fLeft, fRight})
        ::unlink((root + "/name\xff.txt").constData());
}

QTEST_GUILESS_MAIN(TstFolders)
#include "tst_folders.moc"
