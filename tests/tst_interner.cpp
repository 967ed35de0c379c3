#include "text/Errors.h"
#include "compare/ByteLines.h"
#include "compare/HashUnit.h"
#include "compare/LineInterner.h"
#include "base/TwoThreads.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cstring>
#include <stdexcept>

namespace {

// Rows for interning on one thread and on two (a threshold of 0 lines).
void addThreadRows()
{
    QTest::addColumn<size_t>("parallelFrom");
    QTest::newRow("one thread") << size_t(SIZE_MAX);
    QTest::newRow("two threads") << size_t(0);
}

} // namespace

class TstInterner : public QObject
{
    Q_OBJECT
private slots:
    void twoThreadsGiveTheOneThreadClasses_data();
    void twoThreadsGiveTheOneThreadClasses();
    void sharedBytesKeepTheirTexts_data();
    void sharedBytesKeepTheirTexts();
    void stopEndsInterning_data();
    void stopEndsInterning();
    void exceptionsReachTheCaller_data();
    void exceptionsReachTheCaller();
    void byteLines_data();
    void byteLines();
};

void TstInterner::twoThreadsGiveTheOneThreadClasses_data()
{
    QTest::addColumn<quint32>("vocabulary");
    // A few distinct lines: each side interned on its own and the two
    // joined; many: the lines split between the threads by hash.
    QTest::newRow("a few distinct lines") << quint32(300);
    QTest::newRow("many distinct lines") << quint32(100000);
}

void TstInterner::twoThreadsGiveTheOneThreadClasses()
{
    // 120,000 lines, above the two-thread threshold, drawn from a
    // vocabulary so that lines repeat within and across the sides; some
    // lines carry no hash yet, some differ only in case or blanks. The two
    // paths may number the texts apart, but must make the same lines equal.
    QFETCH(quint32, vocabulary);
    QRandomGenerator rng(7);
    TKeepAlive keep;
    TTextArena arena;
    std::vector<TLineRec> sides[2];
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 60000; ++i) {
            const quint32 word = rng.bounded(vocabulary);
            QString text = QStringLiteral("line %1 of the vocabulary").arg(word);
            if (rng.bounded(4) == 0)
                text = text.toUpper().replace(u' ', QStringLiteral(" \t "));
            TLineRec r = arena.store(text, keep);
            if (rng.bounded(3) != 0) {
                r.hash = HashUnit::HashNormalized(r);
                r.hashed = 1;
            }
            sides[side].push_back(r);
        }
    }
    std::vector<int32_t> one[2], two[2];
    InternNormalizedLines(sides[0], sides[1], one[0], one[1], SIZE_MAX);
    InternNormalizedLines(sides[0], sides[1], two[0], two[1], 0);
    QHash<int32_t, int32_t> oneToTwo, twoToOne;
    for (int side = 0; side < 2; ++side) {
        QCOMPARE(two[side].size(), sides[side].size());
        for (size_t i = 0; i < sides[side].size(); ++i) {
            QCOMPARE(oneToTwo.value(one[side][i], two[side][i]), two[side][i]);
            QCOMPARE(twoToOne.value(two[side][i], one[side][i]), one[side][i]);
            oneToTwo.insert(one[side][i], two[side][i]);
            twoToOne.insert(two[side][i], one[side][i]);
        }
    }
    // And the ids mean what they should: equal exactly for equal texts.
    for (int i = 0; i < 2000; ++i) {
        const size_t a = rng.bounded(60000), b = rng.bounded(60000);
        QCOMPARE(two[0][a] == two[1][b], HashUnit::NormalizedEqual(sides[0][a], sides[1][b]));
    }
}

void TstInterner::sharedBytesKeepTheirTexts_data()
{
    addThreadRows();
}

void TstInterner::sharedBytesKeepTheirTexts()
{
    // Records that share bytes, as a load's repeated lines do: every prefix
    // of one buffer (the same address, other lengths), an equal text kept
    // elsewhere, and empty lines with and without bytes. Equal ids stand
    // exactly for equal texts, however often an address comes back.
    QFETCH(size_t, parallelFrom);
    static const char shared[] = "Abc def Ghi";
    static const char elsewhere[] = "ABC  DEF\tGHI";
    std::vector<TLineRec> kinds;
    for (uint32_t n = 0; n <= 11; ++n) {
        TLineRec r;
        r.data = shared;
        r.length = n;
        kinds.push_back(r);
    }
    TLineRec other;
    other.data = elsewhere;
    other.length = uint32_t(std::strlen(elsewhere));
    kinds.push_back(other);
    kinds.push_back(TLineRec{});
    for (TLineRec &r : kinds) {
        r.hash = HashUnit::HashNormalized(r);
        r.hashed = 1;
    }
    QRandomGenerator rng(11);
    std::vector<TLineRec> sides[2];
    for (auto &side : sides)
        for (int i = 0; i < 40000; ++i)
            side.push_back(kinds[rng.bounded(quint32(kinds.size()))]);
    std::vector<int32_t> ids[2];
    InternNormalizedLines(sides[0], sides[1], ids[0], ids[1], parallelFrom);
    for (int i = 0; i < 4000; ++i) {
        const int sa = int(rng.bounded(2)), sb = int(rng.bounded(2));
        const size_t a = rng.bounded(40000), b = rng.bounded(40000);
        QVERIFY(ids[sa][a] >= 0);
        QCOMPARE(ids[sa][a] == ids[sb][b], HashUnit::NormalizedEqual(sides[sa][a], sides[sb][b]));
    }
}

void TstInterner::stopEndsInterning_data()
{
    QTest::addColumn<size_t>("parallelFrom");
    QTest::addColumn<int>("vocabulary");
    QTest::newRow("one thread") << size_t(SIZE_MAX) << 100000;
    QTest::newRow("two threads, many distinct lines") << size_t(0) << 100000;
    QTest::newRow("two threads, a few distinct lines") << size_t(0) << 100;
}

void TstInterner::stopEndsInterning()
{
    // A cancelled pass stops interning at once; unstopped, all ids come.
    QFETCH(size_t, parallelFrom);
    QFETCH(int, vocabulary);
    TKeepAlive keep;
    TTextArena arena;
    std::vector<TLineRec> lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back(arena.store(QStringLiteral("line %1").arg(i % vocabulary), keep));
    std::vector<int32_t> a, b;
    std::atomic<bool> stop{true};
    QVERIFY(!InternNormalizedLines(lines, lines, a, b, parallelFrom, &stop));
    stop = false;
    QVERIFY(InternNormalizedLines(lines, lines, a, b, parallelFrom, &stop));
    QCOMPARE(a, b);
    QCOMPARE(a[99999], 99999 % vocabulary);
}

void TstInterner::exceptionsReachTheCaller_data()
{
    QTest::addColumn<bool>("workerThrows");
    QTest::addColumn<bool>("callerThrows");
    QTest::addColumn<QString>("expected");
    QTest::newRow("worker") << true << false << "worker";
    QTest::newRow("caller") << false << true << "caller";
    QTest::newRow("both: the caller's first") << true << true << "caller";
    QTest::newRow("neither") << false << false << "";
}

void TstInterner::exceptionsReachTheCaller()
{
    QFETCH(bool, workerThrows);
    QFETCH(bool, callerThrows);
    QFETCH(QString, expected);
    bool workerDone = false;
    QString caught;
    try {
        RunOnTwoThreads(
            [&] {
                QThread::msleep(20);  // still running when the caller fails
                workerDone = true;
                if (workerThrows)
                    throw EParlune(QStringLiteral("worker"));
            },
            [&] {
                if (callerThrows)
                    throw std::runtime_error("caller");
            });
    } catch (const std::exception &e) {
        caught = QString::fromUtf8(e.what());
    }
    QCOMPARE(caught, expected);
    QVERIFY(workerDone);  // joined before anything reached the caller
}

void TstInterner::byteLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");  // each with its break
    QTest::addColumn<QList<int>>("breakSizes");
    QTest::addColumn<bool>("loneCr");
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << QList<int>{} << false;
    QTest::newRow("mixed breaks, no final break") << QByteArray("a\nb\r\nc\rd")
        << QList<QByteArray>{"a\n", "b\r\n", "c\r", "d"} << QList<int>{1, 2, 1, 0} << true;
    QTest::newRow("CR at the end, CRs before a CR LF") << QByteArray("\r\r\n\r")
        << QList<QByteArray>{"\r", "\r\n", "\r"} << QList<int>{1, 2, 1} << true;
    QTest::newRow("empty lines") << QByteArray("\n\n") << QList<QByteArray>{"\n", "\n"} << QList<int>{1, 1} << false;
    QTest::newRow("byte-order mark in the first line") << QByteArray("\xEF\xBB\xBFx\n")
        << QList<QByteArray>{"\xEF\xBB\xBFx\n"} << QList<int>{1} << false;
    QTest::newRow("UTF-16 LE, CR LF, odd last byte") << QByteArray("\xFF\xFE" "a\0\r\0\n\0" "b\0\r\0c", 13)
        << QList<QByteArray>{QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8), QByteArray("b\0\r\0", 4), QByteArray("c", 1)}
        << QList<int>{4, 2, 0} << true;
    QTest::newRow("UTF-16 BE: a unit holding LF's byte is no break") << QByteArray("\xFE\xFF\x0A\x00\x00\x0A", 6)
        << QList<QByteArray>{QByteArray("\xFE\xFF\x0A\x00\x00\x0A", 6)} << QList<int>{2} << false;
}

// Lines end where the line reader ends them and keep their breaks; ids are
// equal exactly for equal bytes (a CR LF counts as LF only when asked).
void TstInterner::byteLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<int>, breakSizes);
    QFETCH(bool, loneCr);
    const TByteLines split = SplitByteLines(bytes);
    QCOMPARE(split.Count(), lines.size());
    for (int i = 0; i < split.Count(); ++i) {
        QCOMPARE(split.Line(i).toByteArray(), lines[i]);
        QCOMPARE(split.BreakSize(i), breakSizes[i]);
    }
    QCOMPARE(split.loneCr, loneCr);

    const TByteLines left = SplitByteLines("a\r\nb\nb\na");
    const TByteLines right = SplitByteLines("a\nb\r\na\r\n");
    for (const bool strip : {false, true}) {
        std::vector<int32_t> l, r;
        const int32_t count = InternByteLines(left, right, strip, l, r);
        const std::vector<int32_t> leftIds{0, 1, 1, 2};
        const std::vector<int32_t> rightIds = strip ? std::vector<int32_t>{0, 1, 0} : std::vector<int32_t>{3, 4, 0};
        QCOMPARE(l, leftIds);
        QCOMPARE(r, rightIds);
        QCOMPARE(count, strip ? 3 : 5);
    }
}

QTEST_APPLESS_MAIN(TstInterner)
#include "tst_interner.moc"
