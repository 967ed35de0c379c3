/*
 * Drives TTextPane through Qt Test cases and checks what it shows and keeps. Each private slot of
 * TstTextPane is one test, and a slot named with a _data suffix supplies the rows its partner runs
 * once for. The helpers in the unnamed namespace do four jobs: size a pane to a whole number of
 * rows, fill it with numbered lines, play key scripts, and read pixels from grabbed images. The
 * tests then compare the line list, the caret, the scroll positions, the signal spies, the
 * clipboard and the context menus. Two settings are global: the desktop's wheel step and the error
 * reporter. Each test that changes one restores it with a scope guard, so later tests see the old
 * value.
 */
#include "LinesTestUtil.h"
#include "panes/TextPane.h"
#include "panes/TextPaneParts.h"
#include "platform/ErrorReport.h"

#include <QClipboard>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Lets TFindOptions serve as a column type in findText_data and be read back with QFETCH.
Q_DECLARE_METATYPE(TFindOptions)

namespace {

// A pane whose text area holds exactly `rows` rows.
void sizeForRows(TTextPane &pane, int rows)
{
    // The height is ceil(rows × cell height) plus the horizontal bar's height. The ceil keeps a
    // fractional cell height from losing the last row. For example, a 17.5-pixel cell and 20 rows
    // give 350 plus kHScrollHeight.
    pane.resize(400, int(std::ceil(rows * pane.CellSize().height())) + TTextPane::kHScrollHeight);
}

void fillNumbered(TTextPane &pane, int count)
{
    pane.Lines().BeginUpdate();
    for (int i = 0; i < count; ++i)
        pane.Lines().Add(QStringLiteral("line %1").arg(i));
    pane.Lines().EndUpdate();
}

// Plays a script on the pane: ":text" types text ('_' for a blank); other
// tokens are keys, with "S-" for Shift and "C-" for Ctrl.
void play(TTextPane &pane, const QString &script)
{
    // These are the only key names a script may use. "Z" and "Y" exist for the undo and redo
    // chords, such as "C-Z" and "S-C-Z".
    static const QHash<QString, Qt::Key> keys = {
        {"Return", Qt::Key_Return}, {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"Backspace", Qt::Key_Backspace},
        {"Delete", Qt::Key_Delete}, {"Tab", Qt::Key_Tab}, {"PageDown", Qt::Key_PageDown}, {"Z", Qt::Key_Z},
        {"Y", Qt::Key_Y}};
    // The script is split on blanks, and empty parts are dropped, so typed text cannot hold a
    // blank itself; '_' stands in for it. The token is taken by value so that its prefixes can be
    // cut off.
    for (QString token : script.split(u' ', Qt::SkipEmptyParts)) {
        if (token.startsWith(u':')) {
            // Drops the leading ':' and turns each '_' into a blank. For example, ":__x" types "
            // x". A literal underscore can therefore never be typed this way.
            QTest::keyClicks(&pane, token.mid(1).replace(u'_', u' '));
            continue;
        }
        Qt::KeyboardModifiers mods;
        // The prefixes are read in a fixed order: "S-" first, then "C-". "S-C-Z" gives
        // Shift+Ctrl+Z, but "C-S-Z" leaves the token "S-Z", which the check below rejects.
        if (token.startsWith(QStringLiteral("S-"))) {
            mods |= Qt::ShiftModifier;
            token = token.mid(2);
        }
        if (token.startsWith(QStringLiteral("C-"))) {
            mods |= Qt::ControlModifier;
            token = token.mid(2);
        }
        // A token that is not in the table fails the test, and the message names the token.
        QVERIFY2(keys.contains(token), qPrintable(token));
        QTest::keyClick(&pane, keys[token], mods);
    }
}

// toPoint rounds each coordinate to the nearest whole pixel before the colour is read.
QColor pixel(const QImage &image, QPointF at)
{
    return image.pixelColor(at.toPoint());
}

// An emphasis source that fails while armed, as one whose cache cannot grow.
class TFailingEmphasis : public TRowEmphasis
{
public:
    // While armed is false, EmphasisSpans returns no spans for any row. While it is true, every
    // call throws.
    bool armed = false;
    std::vector<std::pair<int, int>> EmphasisSpans(int) override
    {
        if (armed)
            throw std::runtime_error("the handler failed");
        return {};
    }
};

} // namespace

// This is the test object that QTEST_MAIN runs; the slots below are the cases.
class TstTextPane : public QObject
{
    Q_OBJECT
private slots:
    void look();
    void endOfAVeryLongLineIsShown();
    void textOnMarkedRowsIsReadable_data();
    void textOnMarkedRowsIsReadable();
    void topLineWrite_data();
    void topLineWrite();
    void onScrollOnlyFromTheBar();
    void wheelStep_data();
    void wheelStep();
    void markPainting();
    void highlightPainting();
    void gutterFitsLineNumbers_data();
    void gutterFitsLineNumbers();
    void mouseSelection();
    void editing_data();
    void editing();
    void keysStepOverTabs_data();
    void keysStepOverTabs();
    void undoBackToStart();
    void undoLimit();
    void readOnlyRefusesEdits();
    void caretRuleOnEmptyPane();
    void externalChangesKeepCaretOnItsText();
    void contextMenuEnabling();
    void rightClickActsWhereClicked_data();
    void rightClickActsWhereClicked();
    void findText_data();
    void findText();
    void handlerErrorEndsThatEventAlone_data();
    void handlerErrorEndsThatEventAlone();
};

// Cell height must be the font's line height plus 2, and cell width the advance of 'W'. An equal
// advance for 'i' confirms fixed pitch. After show, the bars must measure 25 and 18 pixels.
// SetNoVScroll shrinks the vertical bar to 1 pixel but keeps it visible.
void TstTextPane::look()
{
    TTextPane pane;
    // "Courier New" (Liberation Mono here): fixed pitch, the toolkit's size.
    const QFontInfo info(pane.TextFont());
    QVERIFY(info.fixedPitch());
    QCOMPARE(info.pointSizeF(), QApplication::font().pointSizeF());
    const QFontMetricsF fm(pane.TextFont());
    QCOMPARE(pane.CellSize().height(), fm.height() + 2);
    QCOMPARE(pane.CellSize().width(), fm.horizontalAdvance(u'W'));
    QCOMPARE(fm.horizontalAdvance(u'i'), fm.horizontalAdvance(u'W'));
    pane.resize(300, 200);
    pane.show();
    QCOMPARE(pane.verticalScrollBar()->width(), 25);
    QCOMPARE(pane.horizontalScrollBar()->height(), 18);
    pane.SetNoVScroll(true);
    QCOMPARE(pane.verticalScrollBar()->width(), 1);
    QVERIFY(pane.verticalScrollBar()->isVisible());
}

// With 20 rows, the largest top line is lines − 20 + 1, which leaves room for one blank row past
// the end. For 100 lines: a value of 79 stays 79, since 79 + 20 = 99 < 100. A value of 80, 90 or
// 5000 becomes 81. A negative value is ignored. When every line fits, the top goes to 0 and the
// caret goes to 0,0.
void TstTextPane::topLineWrite_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("startTop");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("caretToStart");

    // 20 rows fit in every case.
    QTest::newRow("90 of 100 gives 81") << 100 << 0 << 90 << 81 << false;
    QTest::newRow("value + rows below count") << 100 << 0 << 50 << 50 << false;
    QTest::newRow("79 + 20 = 99 < 100") << 100 << 0 << 79 << 79 << false;
    QTest::newRow("80 + 20 = 100: n - v + 1") << 100 << 0 << 80 << 81 << false;
    QTest::newRow("far beyond the end") << 100 << 3 << 5000 << 81 << false;
    QTest::newRow("negative: unchanged") << 100 << 10 << -5 << 10 << false;
    QTest::newRow("same value: nothing") << 100 << 10 << 10 << 10 << false;
    QTest::newRow("all lines fit: caret to start") << 10 << 0 << 5 << 0 << true;
    QTest::newRow("20 lines, 20 rows") << 20 << 0 << 1 << 1 << false;
}

void TstTextPane::topLineWrite()
{
    QFETCH(int, lines);
    QFETCH(int, startTop);
    QFETCH(int, value);
    QFETCH(int, top);
    QFETCH(bool, caretToStart);
    TTextPane pane;
    sizeForRows(pane, 20);
    fillNumbered(pane, lines);
    // Confirms that sizeForRows gave exactly 20 rows. Every row of the data depends on this.
    QCOMPARE(pane.VisibleLineCount(), 20);
    pane.SetTopLine(startTop);
    // The caret is moved off 0,0 first, so the caretToStart column can only hold when SetTopLine
    // itself resets it.
    pane.SetCaretPos({startTop + 2, 3});
    QSignalSpy scrolled(&pane, &TTextPane::OnScroll);
    pane.SetTopLine(value);
    QCOMPARE(pane.TopLine(), top);
    QCOMPARE(pane.verticalScrollBar()->value(), top);
    QCOMPARE(pane.CaretPos() == TTextPos{}, caretToStart);
    // Setting the top line in code, even when it is clamped, never emits OnScroll.
    QCOMPARE(scrolled.count(), 0);
}

// OnScroll fires only when the scroll bar's value changes. Moves made in code, by the caret or by
// changes to the line list emit nothing.
void TstTextPane::onScrollOnlyFromTheBar()
{
    TTextPane pane;
    sizeForRows(pane, 20);
    fillNumbered(pane, 100);
    QSignalSpy scrolled(&pane, &TTextPane::OnScroll);

    pane.verticalScrollBar()->setValue(1);  // a drag by one line
    QCOMPARE(scrolled.count(), 1);
    QCOMPARE(pane.TopLine(), 1);
    // takeFirst removes the one recorded emission, so the final count covers only the steps after
    // this one.
    QCOMPARE(scrolled.takeFirst().at(0).value<TTextPane *>(), &pane);

    pane.SetTopLine(40);
    pane.SetCaretPos({90, 0});  // the view follows the caret
    QCOMPARE(pane.TopLine(), 71);
    pane.Lines().Add(u"more");
    pane.Lines().Delete(0);
    pane.Lines().Clear();
    QCOMPARE(scrolled.count(), 0);
}

// An angle delta of 120 is one wheel notch, and a negative delta scrolls towards later lines.
// Parts add up: three deltas of −40 make one notch, or 3 rows. The sequence −30, +30, −30 leaves
// −30 pending, so nothing moves. With Shift, −240 is two notches × 3, which gives 6 columns
// sideways while the top stays at 30.
void TstTextPane::wheelStep_data()
{
    QTest::addColumn<int>("linesPerNotch");  // the desktop's setting
    QTest::addColumn<QList<int>>("deltas");  // one wheel event each
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("column");  // columns scrolled sideways
    const int none = int(Qt::NoModifier);
    QTest::newRow("one notch towards the user") << 3 << QList<int>{-120} << none << 30 + 3 << 0;
    QTest::newRow("two notches away") << 3 << QList<int>{240} << none << 30 - 6 << 0;
    QTest::newRow("the desktop's rows per notch") << 5 << QList<int>{-120} << none << 30 + 5 << 0;
    QTest::newRow("a part of a notch waits") << 3 << QList<int>{-15} << none << 30 << 0;
    QTest::newRow("parts add up to rows") << 3 << QList<int>{-40, -40, -40} << none << 30 + 3 << 0;
    QTest::newRow("a turn back cancels a part") << 3 << QList<int>{-30, 30, -30} << none << 30 << 0;
    QTest::newRow("Shift turns it sideways") << 3 << QList<int>{-240} << int(Qt::ShiftModifier) << 30 << 6;
}

void TstTextPane::wheelStep()
{
    QFETCH(int, linesPerNotch);
    QFETCH(QList<int>, deltas);
    QFETCH(int, modifiers);
    QFETCH(int, top);
    QFETCH(int, column);
    const int before = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(linesPerNotch);
    // The guard restores the desktop setting when the test returns, whether it passed or failed.
    const auto restore = qScopeGuard([before] { QApplication::setWheelScrollLines(before); });
    TTextPane pane;
    const qreal lh = pane.CellSize().height();
    pane.resize(400, int(21 * lh));
    for (int i = 0; i < 200; ++i)
        pane.Lines().Add(QString(300, u'x'));
    pane.SetTopLine(30);
    QSignalSpy scrolled(&pane, &TTextPane::OnScroll);
    for (int delta : deltas) {
        // The wheel is vertical only, with no pixel delta. The modifiers alone decide whether the
        // pane scrolls sideways.
        QWheelEvent wheel(QPointF(50, 50), pane.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane.viewport(), &wheel);
    }
    QCOMPARE(pane.TopLine(), top);
    // An emission is expected exactly when the top line moved. The Shift case therefore also
    // requires that sideways scrolling emits no OnScroll.
    QCOMPARE(scrolled.isEmpty(), top == 30);
    // The expected offset is counted in single steps of the horizontal bar.
    QCOMPARE(pane.horizontalScrollBar()->value(), column * pane.horizontalScrollBar()->singleStep());
}

// Breakpoint rows are filled with opaque red (0xFFFF0000 as ARGB) and bookmark rows with opaque
// blue (0xFF0000FF). A row that holds both is filled red. The empty breakpoint row stays white in
// the text area and shows only the gutter glyph.
void TstTextPane::markPainting()
{
    TTextPane pane;
    sizeForRows(pane, 10);
    pane.Lines().SetText(u"plain\nchanged\nadded\n\nboth");
    pane.Lines().SetBreakPoint(1, true);
    pane.Lines().SetBookmark(2, true);
    pane.Lines().SetBreakPoint(3, true);  // empty: glyph only
    pane.Lines().SetBreakPoint(4, true);
    pane.Lines().SetBookmark(4, true);    // both: the breakpoint decides
    pane.show();
    const QImage image = pane.grab().toImage();
    const qreal lh = pane.CellSize().height();
    const qreal textX = TTextPane::kGutterWidth + 200;  // right of every text, inside the text area
    auto rowY = [&](int row) { return row * lh + lh / 2; };

    QCOMPARE(pixel(image, {textX, rowY(0)}), QColor(Qt::white));
    QCOMPARE(pixel(image, {textX, rowY(1)}), QColor::fromRgba(0xFFFF0000));
    QCOMPARE(pixel(image, {textX, rowY(2)}), QColor::fromRgba(0xFF0000FF));
    QCOMPARE(pixel(image, {textX, rowY(3)}), QColor(Qt::white));
    QCOMPARE(pixel(image, {textX, rowY(4)}), QColor::fromRgba(0xFFFF0000));
    // The fill starts at the left end of the text.
    QCOMPARE(pixel(image, {TTextPane::kGutterWidth + pane.TextLeft() + 0.5, rowY(1) - lh / 2 + 1}),
             QColor::fromRgba(0xFFFF0000));

    // Glyphs: the empty marked row shows its breakpoint glyph in the gutter;
    // the unmarked row has none.
    auto hasReddish = [&](int row) {
        // The scan runs across the gutter at the middle of the row. It uses loose thresholds so
        // that antialiased glyph pixels still count.
        for (int x = 0; x < TTextPane::kGutterWidth; ++x) {
            const QColor c = pixel(image, {qreal(x), rowY(row)});
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                return true;
        }
        return false;
    };
    QVERIFY(hasReddish(3));
    QVERIFY(!hasReddish(0));
}

void TstTextPane::gutterFitsLineNumbers_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("wider");
    QTest::newRow("1000 lines: 50 wide") << 1000 << false;
    QTest::newRow("200,000 lines: as wide as the number needs") << 200000 << true;
}

void TstTextPane::gutterFitsLineNumbers()
{
    QFETCH(int, lines);
    QFETCH(bool, wider);
    TTextPane pane;
    sizeForRows(pane, 5);
    fillNumbered(pane, lines);
    // The breakpoint and the caret both go on the last line. The caret scrolls it into view, and
    // the red fill marks its row.
    const int last = lines - 1;
    pane.Lines().SetBreakPoint(last, true);
    pane.SetCaretPos({last, 0});
    pane.show();
    // Line numbers up to 999 fit the base gutter. Six-digit numbers, up to 199999, make the gutter
    // grow past kGutterWidth.
    QCOMPARE(pane.GutterWidth() > TTextPane::kGutterWidth, wider);
    if (!wider)
        QCOMPARE(pane.GutterWidth(), TTextPane::kGutterWidth);
    // The marked last row's number is whole: no ink at the gutter's left edge.
    const QImage image = pane.grab().toImage();
    const qreal lh = pane.CellSize().height();
    // This is the row on screen where the last line is drawn, counted from the current top.
    const int row = last - pane.TopLine();
    // Only pixel column 0 is checked, on every row inside the cell except its top and bottom
    // pixel. A lightness above 200 there means the number's first digit was not pushed into the
    // edge.
    for (int y = int(row * lh) + 1; y < int((row + 1) * lh) - 1; ++y)
        for (int x = 0; x < 1; ++x)
            QVERIFY2(pixel(image, {qreal(x), qreal(y)}).lightness() > 200, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    // Red 200 pixels right of the gutter confirms that the row checked is the marked last line.
    QVERIFY(pixel(image, {pane.GutterWidth() + 200.0, row * lh + lh / 2}) == QColor::fromRgba(0xFFFF0000));
}

// In "xx needle xx NEEDLE", column 3 is the 'n' of "needle", column 13 is the 'N' of "NEEDLE", and
// column 0 is an 'x'. Each check grabs a fresh image, so it sees the latest highlight.
void TstTextPane::highlightPainting()
{
    TTextPane pane;
    sizeForRows(pane, 5);
    pane.Lines().SetText(u"xx needle xx NEEDLE");
    pane.show();
    const qreal cw = pane.CellSize().width();
    auto yellowAt = [&](int col) {
        const QImage image = pane.grab().toImage();
        // The top edge of the row: behind the glyphs' ink.
        const QColor c = pixel(image, {TTextPane::kGutterWidth + pane.TextLeft() + (col + 0.5) * cw, 1});
        return c.red() > 200 && c.green() > 200 && c.blue() < 100;
    };
    QVERIFY(!yellowAt(3));
    pane.SetHighlightText(QStringLiteral("needle"));
    QVERIFY(yellowAt(3));
    QVERIFY(yellowAt(13));  // every occurrence, without case
    QVERIFY(!yellowAt(0));
    // An empty highlight text removes every highlight.
    pane.SetHighlightText(QString());
    QVERIFY(!yellowAt(3));
}

void TstTextPane::mouseSelection()
{
    TTextPane pane;
    sizeForRows(pane, 5);
    pane.Lines().SetText(u"alpha beta_gamma delta\nsecond line");
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const qreal lh = pane.CellSize().height();
    const qreal cw = pane.CellSize().width();
    // Gives the left edge of the cell at that line and column, at the row's middle, in viewport
    // coordinates.
    auto at = [&](int line, int col) {
        return QPoint(int(pane.TextLeft() + col * cw), int(line * lh + lh / 2));
    };
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, at(0, 3));
    QCOMPARE(pane.CaretPos(), (TTextPos{0, 3}));
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, at(0, 2));
    QTest::mouseMove(pane.viewport(), at(1, 4));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, at(1, 4));
    QCOMPARE(pane.SelectedText(), QStringLiteral("pha beta_gamma delta\nseco"));
    // Column 9 falls inside "beta_gamma", which spans columns 6 to 15.
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, at(0, 9));
    QCOMPARE(pane.SelectedText(), QStringLiteral("beta_gamma"));  // a word runs over '_'
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, at(1, 50));
    // "second line" has 11 characters, so a click at column 50 puts the caret at 11.
    QCOMPARE(pane.CaretPos(), (TTextPos{1, 11}));  // never beyond the end of the line
}

// Traces: ":ab Return :c Home Backspace" joins "ab" and "c" into "abc" with the caret at 2. In the
// undo rows, the first C-Z removes "d", the second removes the Return, and C-Y or S-C-Z puts the
// Return back. That leaves "abc" and an empty line with the caret at 1,0.
void TstTextPane::editing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<int>("caretCol");

    QTest::newRow("typing in an empty pane") << ":abc" << QStringList{"abc"} << 0 << 3;
    QTest::newRow("Enter splits") << ":ab Return :cd" << QStringList{"ab", "cd"} << 1 << 2;
    QTest::newRow("Enter inside a line") << ":abc Left Left Return" << QStringList{"a", "bc"} << 1 << 0;
    QTest::newRow("no auto-indent") << ":__x Return :y" << QStringList{"  x", "y"} << 1 << 1;
    QTest::newRow("Backspace") << ":abc Backspace" << QStringList{"ab"} << 0 << 2;
    QTest::newRow("Backspace joins lines") << ":ab Return :c Home Backspace" << QStringList{"abc"} << 0 << 2;
    QTest::newRow("Delete") << ":abc Home Delete" << QStringList{"bc"} << 0 << 0;
    QTest::newRow("Delete joins lines") << ":ab Return :c Up End Delete" << QStringList{"abc"} << 0 << 2;
    QTest::newRow("Tab gives four blanks") << "Tab :x" << QStringList{"    x"} << 0 << 5;
    QTest::newRow("Shift-selection replaced by typing") << ":abc S-Home :x" << QStringList{"x"} << 0 << 1;
    // The script types "hello world". C-Left goes to column 6, S-End selects "world", and Delete
    // removes it.
    QTest::newRow("word left, select to end, delete") << ":hello_world C-Left S-End Delete"
        << QStringList{"hello "} << 0 << 6;
    // Up from column 2 of "ab" lands on column 2 of "abcdef". Down brings it back to 2, the end of
    // "ab". Return then opens an empty third line.
    QTest::newRow("Up keeps the column, caret not beyond the end") << ":abcdef Return :ab Up Down Return"
        << QStringList{"abcdef", "ab", ""} << 2 << 0;
    QTest::newRow("Right at the end goes to the next line") << ":a Return :b C-Home End Right :x"
        << QStringList{"a", "xb"} << 1 << 1;
    QTest::newRow("Ctrl+End") << ":a Return :bc C-Home C-End" << QStringList{"a", "bc"} << 1 << 2;
    QTest::newRow("undo and redo keys") << ":abc Return :d C-Z C-Z C-Y" << QStringList{"abc", ""} << 1 << 0;
    QTest::newRow("Ctrl+Shift+Z redoes too") << ":abc Return :d C-Z C-Z S-C-Z" << QStringList{"abc", ""} << 1 << 0;
}

void TstTextPane::editing()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    QFETCH(int, caretLine);
    QFETCH(int, caretCol);
    TTextPane pane;
    sizeForRows(pane, 10);
    play(pane, script);
    QCOMPARE(allLines(pane.Lines()), lines);
    QCOMPARE(pane.CaretPos(), (TTextPos{caretLine, caretCol}));
}

// A tab of the text is one character to the keys: the caret steps over it,
// Delete and Backspace take it whole, and a move up or down that would land
// inside it goes to its nearer end; so the saved line keeps its tabs.
void TstTextPane::keysStepOverTabs_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<int>("caretCol");
    QTest::newRow("Right over a tab") << "Home Right" << QByteArray("ab\n\tx\ty\n") << 4;
    QTest::newRow("Delete takes a tab") << "Home Delete" << QByteArray("ab\nx\ty\n") << 0;
    QTest::newRow("Backspace takes a tab") << "Home Right Right Right Backspace" << QByteArray("ab\n\txy\n") << 5;
    QTest::newRow("typing after a tab") << "Home Right :W" << QByteArray("ab\n\tWx\ty\n") << 5;
    QTest::newRow("Left over a tab") << "End Left Left :W" << QByteArray("ab\n\txW\ty\n") << 6;
    QTest::newRow("Up and Down to a tab's nearer end") << "Up End Down :W" << QByteArray("ab\nW\tx\ty\n") << 1;
    QTest::newRow("selecting over a tab") << "Home S-Right S-Right Delete" << QByteArray("ab\n\ty\n") << 0;
}

void TstTextPane::keysStepOverTabs()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, saved);
    QFETCH(int, caretCol);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabs.txt"));
    // Both the load and the save work on these exact bytes. The expected bytes show that every tab
    // is kept as a tab, not turned into blanks.
    QVERIFY(writeFileBytes(path, "ab\n\tx\ty\n"));
    TTextPane pane;
    sizeForRows(pane, 10);
    pane.Lines().LoadFromFile(path);
    pane.SetCaretPos({1, 0});
    play(pane, script);
    QCOMPARE(pane.CaretPos().col, caretCol);
    pane.Lines().SaveToFile(path);
    QCOMPARE(fileBytes(path), saved);
}

// Undoing every step must bring back both the text and the caret position that stood before the
// first edit.
void TstTextPane::undoBackToStart()
{
    TTextPane pane;
    sizeForRows(pane, 10);
    pane.Lines().SetText(u"start\nsecond");
    pane.SetCaretPos({1, 6});
    play(pane, ":_one Return :two Up Home Delete Return C-End Backspace");
    QVERIFY(allLines(pane.Lines()) != (QStringList{"start", "second"}));
    while (pane.UndoStack().canUndo())
        pane.Undo();
    QCOMPARE(allLines(pane.Lines()), (QStringList{"start", "second"}));
    QCOMPARE(pane.CaretPos(), (TTextPos{1, 6}));
}

// Each Return makes a separate undo step. An empty pane first takes one line for the caret, so 150
// Returns give 151 lines. Only kUndoLimit steps can be undone. The final count of 51 means 100
// steps were undone, which equals kUndoLimit.
void TstTextPane::undoLimit()
{
    TTextPane pane;
    sizeForRows(pane, 10);
    for (int i = 0; i < 150; ++i)
        QTest::keyClick(&pane, Qt::Key_Return);  // steps that never merge
    QCOMPARE(pane.Lines().Count(), 151);
    int undone = 0;
    while (pane.UndoStack().canUndo()) {
        pane.Undo();
        ++undone;
    }
    QCOMPARE(undone, TTextPane::kUndoLimit);
    QCOMPARE(pane.Lines().Count(), 51);
}

void TstTextPane::readOnlyRefusesEdits()
{
    TTextPane pane;
    sizeForRows(pane, 10);
    pane.SetReadOnly(true);
    // SetText still works while the pane is read-only. Only edits made through keys, paste and
    // DeleteLine are refused.
    pane.Lines().SetText(u"fixed\ntext");
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    play(pane, ":abc Return Backspace Delete Tab");
    QTest::keyClick(&pane, Qt::Key_V, Qt::ControlModifier);
    pane.DeleteLine();
    QCOMPARE(allLines(pane.Lines()), (QStringList{"fixed", "text"}));
    // Selection and copy still work.
    pane.SelectAll();
    pane.Copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("fixed\ntext"));
    // Refused edits leave nothing on the undo stack.
    QVERIFY(!pane.CanUndo());
}

void TstTextPane::caretRuleOnEmptyPane()
{
    TTextPane pane;
    QCOMPARE(pane.Lines().Count(), 0);
    // On an empty pane, SetCaretPos adds one empty line and clamps the caret to 0,0.
    pane.SetCaretPos({3, 3});
    QCOMPARE(pane.Lines().Count(), 1);
    QCOMPARE(pane.CaretPos(), TTextPos{});
    pane.Lines().Clear();  // Clear leaves no lines
    QCOMPARE(pane.Lines().Count(), 0);
    // A pane that may not be edited now (a pass reads its text on another
    // thread) or at all keeps no lines: the caret stands at 0,0 without one.
    bool mayEdit = false;
    pane.SetEditGate([&mayEdit] { return mayEdit; });
    pane.SetCaretPos({1, 1});
    QCOMPARE(pane.Lines().Count(), 0);
    QCOMPARE(pane.CaretPos(), TTextPos{});
    mayEdit = true;
    pane.SetReadOnly(true);
    pane.SetCaretPos({1, 1});
    QCOMPARE(pane.Lines().Count(), 0);
    // A text of empty lines, all hidden: the caret shows the first of them
    // and adds no line to the text.
    pane.SetReadOnly(false);
    pane.Lines().SetText(u"\n\n\n");
    // The three empty lines stay in the text but are not displayed. Count reports the displayed
    // lines, and TextLineCount reports the text's lines.
    pane.Lines().HideEmptyText();
    QCOMPARE(pane.Lines().Count(), 0);
    QCOMPARE(pane.Lines().TextLineCount(), 3);
    pane.SetCaretPos({0, 0});
    // The caret takes one displayed line, but the text still has 3 lines.
    QCOMPARE(pane.Lines().Count(), 1);
    QCOMPARE(pane.Lines().TextLineCount(), 3);
}

void TstTextPane::externalChangesKeepCaretOnItsText()
{
    TTextPane pane;
    sizeForRows(pane, 10);
    pane.Lines().SetText(u"a\nb\nc\nd");
    pane.SetCaretPos({2, 1});
    play(pane, ":x");
    QVERIFY(pane.CanUndo());
    pane.Lines().Delete(0);  // a change from outside: the caret stays after "cx"
    QCOMPARE(pane.CaretPos(), (TTextPos{1, 2}));
    QVERIFY(!pane.CanUndo());  // earlier steps no longer fit the text
}

void TstTextPane::contextMenuEnabling()
{
    struct TState
    {
        bool readOnly;
        bool selection;
        bool edited;
        bool undone;
    };
    // Returns the separator texts as section names, plus one '1' or '0' for each ordinary item, in
    // menu order.
    auto enabled = [](TTextPane &pane) {
        // The test owns the returned menu and deletes it at the end of the lambda.
        std::unique_ptr<QMenu> menu(pane.CreateContextMenu(nullptr));
        QStringList sections;
        QString on;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator()) {
                sections << a->text();
                continue;
            }
            on += a->isEnabled() ? u'1' : u'0';
        }
        return std::pair{sections, on};
    };
    // Items in order: Undo Redo Cut Copy Paste | Select Word, Select All | Delete Selection, Delete Line
    const std::pair<TState, QString> cases[] = {
        {{false, false, false, false}, "00001" "11" "01"},
        {{false, true, false, false}, "00111" "11" "11"},
        {{false, false, true, false}, "10001" "11" "01"},
        {{false, false, true, true}, "01001" "11" "01"},
        {{true, true, false, false}, "00010" "11" "00"},
    };
    // Each case uses a new pane, so edits and undo steps from one case do not carry into the next.
    for (const auto &[state, expected] : cases) {
        TTextPane pane;
        pane.Lines().SetText(u"some text");
        pane.SetReadOnly(state.readOnly);
        if (state.edited)
            play(pane, ":x");
        if (state.undone)
            pane.Undo();
        // The selection is made last, so the typed "x" cannot replace it.
        if (state.selection)
            pane.Select({0, 0}, {0, 4});
        const auto [sections, on] = enabled(pane);
        QCOMPARE(sections, (QStringList{"ClipBoard", "Select", "Delete"}));
        QCOMPARE(on, expected);
    }
}

void TstTextPane::rightClickActsWhereClicked_data()
{
    QTest::addColumn<bool>("selectAlpha");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("afterDeleteLine");
    QTest::newRow("no selection: the caret goes to the click") << false << 2 << 3 << "" << QStringList{"alpha beta", "second"};
    QTest::newRow("inside the selection: it stays") << true << 0 << 2 << "alpha" << QStringList{"second", "third"};
    QTest::newRow("outside the selection: the caret goes to the click") << true << 1 << 1 << ""
        << QStringList{"alpha beta", "third"};
}

void TstTextPane::rightClickActsWhereClicked()
{
    QFETCH(bool, selectAlpha);
    QFETCH(int, line);
    QFETCH(int, col);
    QFETCH(QString, selected);
    QFETCH(QStringList, afterDeleteLine);
    TTextPane pane;
    sizeForRows(pane, 5);
    pane.Lines().SetText(u"alpha beta\nsecond\nthird");
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    if (selectAlpha)
        pane.Select({0, 0}, {0, 5});
    const qreal lh = pane.CellSize().height();
    const QPoint at(int(pane.TextLeft() + col * pane.CellSize().width()), int(line * lh + lh / 2));
    QTest::mouseClick(pane.viewport(), Qt::RightButton, {}, at);
    QCOMPARE(pane.SelectedText(), selected);
    if (selected.isEmpty())
        QCOMPARE(pane.CaretPos(), (TTextPos{line, col}));
    std::unique_ptr<QMenu> menu(pane.CreateContextMenu(nullptr));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    // Item texts carry their shortcut after a tab.
    QVERIFY(texts.contains(QStringLiteral("Redo\tCtrl+Y")));  // the keys stand in the menu
    QVERIFY(texts.contains(QStringLiteral("Undo\tCtrl+Z")));
    // This relies on "Delete Line" being the last action in the menu.
    menu->actions().constLast()->trigger();  // "Delete Line"
    QCOMPARE(allLines(pane.Lines()), afterDeleteLine);
}

// Text searched: "abc ABC abcd", "xabc", "The Abc.", "ÉTÉ end". A search up from 0,7 takes "ABC"
// at column 4, which ends at the caret. A search down after the selection 0,4 to 0,7 starts at its
// end and finds "abcd" at 8. A whole-word search from 0,9 skips "bcd" and "xabc" and reaches "Abc"
// at 2,4. A wrapping search up for "end" from 0,0 lands at 3,4.
void TstTextPane::findText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TFindOptions>("options");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromCol");
    QTest::addColumn<int>("selectTo");  // column on fromLine the selection ends at (-1: none)
    QTest::addColumn<QString>("found");  // "line,col,length" or ""

    const TFindOptions down;
    TFindOptions up;
    up.up = true;
    TFindOptions cased;
    cased.caseSensitive = true;
    TFindOptions word;
    word.wholeWord = true;
    TFindOptions regex;
    regex.regularExpression = true;
    QTest::newRow("without case: ASCII letters") << "abc" << down << 0 << 1 << -1 << "0,4,3";
    QTest::newRow("after the selection") << "abc" << down << 0 << 4 << 7 << "0,8,3";
    QTest::newRow("case sensitive") << "ABC" << cased << 0 << 0 << -1 << "0,4,3";
    QTest::newRow("case sensitive, no match") << "aBc" << cased << 0 << 0 << -1 << "";
    QTest::newRow("whole word skips abcd and xabc") << "abc" << word << 0 << 9 << -1 << "2,4,3";
    QTest::newRow("expression") << "a.c\\." << regex << 0 << 0 << -1 << "2,4,4";
    QTest::newRow("up takes the last match before") << "abc" << up << 1 << 2 << -1 << "0,8,3";
    QTest::newRow("up from inside a line") << "abc" << up << 0 << 7 << -1 << "0,4,3";
    QTest::newRow("no wrap at the end") << "abc" << down << 3 << 0 << -1 << "";
    TFindOptions wrapDown;
    wrapDown.wrap = true;
    TFindOptions wrapUp = up;
    wrapUp.wrap = true;
    QTest::newRow("wrap at the end goes on from the start") << "abc" << wrapDown << 3 << 0 << -1 << "0,0,3";
    QTest::newRow("wrap at the start goes on from the end") << "end" << wrapUp << 0 << 0 << -1 << "3,4,3";
    QTest::newRow("wrap finds nothing that is not there") << "zzz" << wrapDown << 1 << 0 << -1 << "";
    // The lowercase accented letters do not fold to the capitals "ÉTÉ", because only ASCII letters
    // are compared without case.
    QTest::newRow("only ASCII letters fold") << "\u00e9t\u00e9" << down << 0 << 0 << -1 << "";
    QTest::newRow("bad expression finds nothing") << "(" << regex << 0 << 0 << -1 << "";
}

void TstTextPane::findText()
{
    QFETCH(QString, text);
    QFETCH(TFindOptions, options);
    QFETCH(int, fromLine);
    QFETCH(int, fromCol);
    QFETCH(int, selectTo);
    QFETCH(QString, found);
    TTextPane pane;
    pane.Lines().SetText(u"abc ABC abcd\nxabc\nThe Abc.\n\u00c9T\u00c9 end");
    if (selectTo >= 0)
        pane.Select({fromLine, fromCol}, {fromLine, selectTo});
    else
        pane.SetCaretPos({fromLine, fromCol});
    // A failed search must leave no selection. A successful one puts the caret at the match's
    // start and selects exactly the matched text.
    const bool ok = pane.FindText(text, options);
    QCOMPARE(ok, !found.isEmpty());
    if (!ok) {
        QVERIFY(!pane.HasSelection());
        return;
    }
    const QStringList f = found.split(u',');
    const TTextPos start{f[0].toInt(), f[1].toInt()};
    QCOMPARE(pane.CaretPos(), start);  // the caret at the start of the match
    QCOMPARE(pane.SelectedText().size(), f[2].toInt());
    QCOMPARE(pane.SelectedText(), pane.Lines().Get(start.line).mid(start.col, f[2].toInt()));
}

void TstTextPane::endOfAVeryLongLineIsShown()
{
    // A line whose pixels pass the scroll bar's int range: its end can
    // still be brought into view, and the caret stands inside the view.
    TTextPane pane;
    pane.resize(400, 200);
    // The line is 150,000,000 'a's followed by "END", which gives a length of 150,000,003.
    QString line(150'000'000, u'a');
    line += QStringLiteral("END");
    pane.Lines().Add(line);
    line.clear();
    pane.show();
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_End);
    QCOMPARE(pane.CaretPos().col, 150'000'003);
    // This is the caret's pixel position in viewport coordinates, because TextLeft moves left as
    // the view scrolls right.
    const qreal x = pane.TextLeft() + pane.CaretPos().col * pane.CellSize().width();
    QVERIFY2(x >= 0 && x <= pane.viewport()->width(), qPrintable(QString::number(x)));
    QTest::keyClick(&pane, Qt::Key_Home);
    // Home brings the view back to its leftmost position, where the text starts at 3.0.
    QCOMPARE(pane.TextLeft(), 3.0);
}

void TstTextPane::textOnMarkedRowsIsReadable_data()
{
    QTest::addColumn<bool>("bookmark");
    QTest::addColumn<QRgb>("ink");
    QTest::newRow("changed row: black on red") << false << QColor(Qt::black).rgb();
    QTest::newRow("added row: white on blue") << true << QColor(Qt::white).rgb();
}

void TstTextPane::textOnMarkedRowsIsReadable()
{
    QFETCH(bool, bookmark);
    QFETCH(QRgb, ink);
    TTextPane pane;
    pane.resize(300, 100);
    pane.Lines().Add(u"WWWWWWWW");
    // A breakpoint marks the row red; a bookmark marks it blue.
    bookmark ? pane.Lines().SetBookmark(0, true) : pane.Lines().SetBreakPoint(0, true);
    pane.show();
    const QImage shot = pane.viewport()->grab().toImage();
    const QSizeF cell = pane.CellSize();
    // The glyphs' pixels in the row: the darkest (or lightest) is the ink.
    int closest = INT_MAX;
    // The loop scans the eight cells of the 'W's in row 0 for the pixel nearest the expected ink,
    // measured as the sum of RGB differences. A minimum below 60 means some glyph pixel was drawn
    // in that ink.
    for (int y = 0; y < int(cell.height()); ++y)
        for (int x = int(pane.TextLeft()); x < int(pane.TextLeft() + 8 * cell.width()); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const QColor want = QColor::fromRgb(ink);
            closest = std::min(closest, std::abs(c.red() - want.red()) + std::abs(c.green() - want.green())
                                            + std::abs(c.blue() - want.blue()));
        }
    QVERIFY2(closest < 60, qPrintable(QString::number(closest)));
    // ReadableOn chooses the ink for a mark colour: white on the bookmark colour, black on the
    // breakpoint colour.
    QCOMPARE(ReadableOn(QColor::fromRgba(TTextPane::kBookmarkColor)), QColor(Qt::white));
    QCOMPARE(ReadableOn(QColor::fromRgba(TTextPane::kBreakPointColor)), QColor(Qt::black));
}

void TstTextPane::handlerErrorEndsThatEventAlone_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("deferred");  // the message waits until the handler has returned
    QTest::addColumn<int>("reports");    // messages after two failed events
    QTest::addColumn<int>("lines");      // the pane's lines after a third event that works
    QTest::addColumn<int>("top");        // and its first visible line
    // A failed paint fails again at every repaint: it is told of once.
    QTest::newRow("paint") << "paint" << true << 1 << 1 << 0;
    // Events that are not paints report each failure at once, so two failed events give two
    // messages.
    QTest::newRow("mouse press") << "press" << false << 2 << 1 << 0;
    QTest::newRow("mouse drag") << "drag" << false << 2 << 1 << 0;
    QTest::newRow("double click") << "double click" << false << 2 << 1 << 0;
    QTest::newRow("key") << "key" << false << 2 << 1 << 0;
    // The pane's own connections: each step of the bar scrolls a row, the
    // failed ones too (the failure comes after); each added line stays.
    QTest::newRow("scroll bar") << "bar" << false << 2 << 50 << 3;
    // The three lines added here are 1000, 2000 and 3000 characters long. Each is wider than the
    // last, so each one changes the reach and runs the handler.
    QTest::newRow("line list") << "lines" << false << 2 << 3 << 0;
}

void TstTextPane::handlerErrorEndsThatEventAlone()
{
    QFETCH(QString, event);
    QFETCH(bool, deferred);
    QFETCH(int, reports);
    QFETCH(int, lines);
    QFETCH(int, top);
    QStringList reported;
    // Collects every reported message. The guard clears the reporter when the test returns.
    SetErrorReporter([&reported](const QString &message) { reported << message; });
    const auto restore = qScopeGuard([] { SetErrorReporter({}); });

    // What fails: for a paint, the emphasis source; for a step of the
    // scroll bar or a change of the line list, a handler of the signal the
    // pane sends on from there (the first line moved, the sideways reach
    // changed); for the other events, the edit gate, which an empty pane
    // asks before it takes a line for the caret.
    TTextPane pane;
    pane.resize(300, 100);
    TFailingEmphasis emphasis;
    // The handler lambdas capture armed by reference, so clearing it later disarms them. The
    // emphasis source has a flag of its own.
    bool armed = true;
    emphasis.armed = event == QLatin1String("paint");
    if (emphasis.armed) {
        pane.Lines().Add(u"text");
        pane.SetRowEmphasis(&emphasis, Qt::yellow);
    } else if (event == QLatin1String("bar") || event == QLatin1String("lines")) {
        if (event == QLatin1String("bar"))
            fillNumbered(pane, 50);
        // The throwing handler is connected with the pane as its context. For "bar" it runs on
        // TopLineChanged; for "lines" it runs on OwnScrollReachChanged.
        QObject::connect(&pane,
                         event == QLatin1String("bar") ? &TTextPane::TopLineChanged
                                                       : &TTextPane::OwnScrollReachChanged,
                         &pane, [&armed] {
                             if (armed)
                                 throw std::runtime_error("the handler failed");
                         });
    } else {
        pane.SetEditGate([&armed] {
            if (armed)
                throw std::runtime_error("the handler failed");
            return true;
        });
    }
    // Sends one event of the kind under test. Mouse events go to the viewport at 20,5.
    const auto deliver = [&] {
        const QPointF at(20, 5);
        const QPointF global = pane.viewport()->mapToGlobal(at);
        const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, global, button, held, Qt::NoModifier);
            QApplication::sendEvent(pane.viewport(), &e);
        };
        if (event == QLatin1String("paint"))
            pane.viewport()->grab();
        else if (event == QLatin1String("bar"))
            pane.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else if (event == QLatin1String("lines"))
            pane.Lines().Add(QString(1000 * (pane.Lines().Count() + 1), u'x'));  // wider than the view, and longer each time
        else if (event == QLatin1String("press"))
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        else if (event == QLatin1String("drag"))
            mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        else if (event == QLatin1String("double click"))
            mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
        else
            QTest::keyClick(&pane, Qt::Key_A);
    };

    deliver();
    deliver();
    // A paint's failure is reported only after control returns to the event loop. All other
    // failures are reported while the event is still being handled.
    QCOMPARE(reported.size(), deferred ? 0 : reports);
    // QTRY_COMPARE keeps running the event loop until the count matches or it times out.
    QTRY_COMPARE(reported.size(), reports);
    QCoreApplication::processEvents();
    // More event processing must bring no further report. For a paint, this shows that repeated
    // failures of the same run are told of once.
    QCOMPARE(reported.size(), reports);
    QCOMPARE(reported.first(), QStringLiteral("the handler failed"));

    // The pane goes on: the same event works once nothing fails.
    armed = emphasis.armed = false;
    // The third event of the same kind must now succeed with no new report. This shows that the
    // pane kept working after the failures.
    deliver();
    QCoreApplication::processEvents();
    QCOMPARE(reported.size(), reports);
    QCOMPARE(pane.Lines().Count(), lines);  // the caret's line, the typed one, the painted one, or those added
    QCOMPARE(pane.TopLine(), top);
    if (deferred) {
        // A paint that worked ends the failing run: the next failure is told of.
        emphasis.armed = true;
        // A new failure after a successful paint counts as a new run, so it is reported again.
        deliver();
        QTRY_COMPARE(reported.size(), reports + 1);
    }
}

// Expands to the main function that creates the application and runs every slot. The moc include
// supplies the meta-object code for the Q_OBJECT class declared in this source file.
QTEST_MAIN(TstTextPane)
#include "tst_textpane.moc"
