// The right text as the user made it: random files and random sequences of
// actions in the real window (offscreen), each also applied to a plain
// model (a list of lines per side); after every sequence the saved bytes
// are the model's. Fixed rows for faults seen before come first.
//
// PARLUNE_MODEL_SEQUENCES sets how many random sequences run (default 300),
// PARLUNE_MODEL_SEED the first seed.
#include "app/DiffCommands.h"
#include "app/MainForm.h"
#include "app/ParluneApp.h"
#include "compare/DiffRuns.h"
#include "LinesTestUtil.h"
#include "WindowTestUtil.h"
#include "panes/TextPane.h"
#include "session/Session.h"

#include <QClipboard>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString shown(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" "));
}

QString shown(const QString &text)
{
    return shown(text.toUtf8());
}

QString shown(TTextPos p)
{
    return QString::number(p.line) + u':' + QString::number(p.col);
}

// A file as the model knows it: its lines (without breaks) and its format.
struct TModelFile
{
    QStringList lines;
    TTextEncoding encoding = TTextEncoding::Utf8;
    QByteArray lineBreak = "\n";
    bool finalBreak = true;

    QByteArray bytes() const
    {
        QByteArray out;
        switch (encoding) {
        case TTextEncoding::Utf8Bom: out = "\xEF\xBB\xBF"; break;
        case TTextEncoding::Utf16LE: out = "\xFF\xFE"; break;
        case TTextEncoding::Utf16BE: out = "\xFE\xFF"; break;
        default: break;
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString text = lines[i];
            if (i + 1 < lines.size() || finalBreak)
                text += QString::fromLatin1(lineBreak);
            out += encode(text);
        }
        return out;
    }

    QByteArray encode(const QString &text) const
    {
        switch (encoding) {
        case TTextEncoding::Latin1: return text.toLatin1();
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE: {
            QByteArray out;
            for (QChar c : text) {
                const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
                out += encoding == TTextEncoding::Utf16LE ? QByteArray{&low, 1} + QByteArray{&high, 1}
                                                          : QByteArray{&high, 1} + QByteArray{&low, 1};
            }
            return out;
        }
        default: return text.toUtf8();
        }
    }
};

// Line texts the files are made of: repeats, case and blank variants, empty
// and blank lines, trailing blanks, non-ASCII.
const QStringList kPool{QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("al pha"),
                        QStringLiteral("beta"), QStringLiteral("gamma  "), QString(), QString(), QString(),
                        QStringLiteral(" "), QStringLiteral("d\u00e9j\u00e0 vu"), QStringLiteral("x = 1;"),
                        QStringLiteral("}"), QStringLiteral("\u0105\u0119 \u03c9"), QStringLiteral("\tindented"),
                        QStringLiteral("\t\tdeep"), QStringLiteral("a\tb\tc"), QStringLiteral("tab at end\t")};

// A line's text before and from a column as the pane shows it (a tab
// takes four columns); a tab the column cuts becomes its spaces.
constexpr int kTab = 4;

QString headAt(const QString &line, int col)
{
    QString out;
    int shown = 0;
    for (QChar c : line) {
        if (shown >= col)
            break;
        const int w = c == u'\t' ? kTab : 1;
        out += shown + w <= col ? QString(c) : QString(col - shown, u' ');
        shown += w;
    }
    return out;
}

QString tailAt(const QString &line, int col)
{
    QString out;
    int shown = 0;
    for (QChar c : line) {
        const int w = c == u'\t' ? kTab : 1;
        if (shown >= col)
            out += c;
        else if (shown + w > col)
            out += QString(shown + w - col, u' ');
        shown += w;
    }
    return out;
}
// What is typed or pasted.
const QStringList kTyped{QStringLiteral("zz"), QStringLiteral("\n"), QStringLiteral("q\nr"), QStringLiteral("\n\n"),
                         QStringLiteral("ALPHA"), QStringLiteral("caf\u00e9"), QStringLiteral("\u4f60\u597d"),
                         QStringLiteral("a\n\nb\n")};

bool latin1Only(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

class TRandom
{
public:
    explicit TRandom(quint32 seed) : fGen(seed) {}
    int below(int n) { return n <= 0 ? 0 : int(fGen.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QList<T> &list) { return list[below(int(list.size()))]; }

private:
    QRandomGenerator fGen;
};

TModelFile randomFile(TRandom &rnd, TTextEncoding encoding, const QStringList &from = {})
{
    TModelFile f;
    f.encoding = encoding;
    const QList<QByteArray> breaks{"\n", "\r\n", "\r"};
    f.lineBreak = breaks[rnd.below(3)];
    f.finalBreak = rnd.chance(70);
    if (!from.isEmpty() && rnd.chance(80)) {
        // Near the other text: a few lines changed, added or dropped.
        f.lines = from;
        for (int k = rnd.below(4); k >= 0 && !f.lines.isEmpty(); --k) {
            const int at = rnd.below(int(f.lines.size()));
            switch (rnd.below(3)) {
            case 0: f.lines[at] = rnd.pick(kPool); break;
            case 1: f.lines.insert(at, rnd.pick(kPool)); break;
            default: f.lines.removeAt(at); break;
            }
        }
    } else {
        const int n = rnd.below(12);
        for (int i = 0; i < n; ++i)
            f.lines << rnd.pick(kPool);
    }
    if (encoding == TTextEncoding::Latin1) {
        // Read back as Latin-1 only when some byte is not UTF-8.
        for (QString &line : f.lines)
            if (!latin1Only(line))
                line = QStringLiteral("caf\u00e9");
        f.lines << QStringLiteral("na\u00efve");
    }
    if (f.lines.isEmpty())
        f.finalBreak = false;  // an empty file is one empty line without a break
    if (f.lines.isEmpty())
        f.lines << QString();
    if (f.lines.size() == 1 && !f.finalBreak)
        f.lineBreak = "\n";  // a text without a break takes LF for the lines made in it
    return f;
}

// Where the rows of a pane stand in its text: the index of row k's line,
// or for a filler the index where a line made there goes.
std::vector<int> textIndexOfRows(const TLines &l)
{
    std::vector<int> at(size_t(l.Count()));
    int index = 0;
    for (int k = 0; k < l.Count(); ++k) {
        const TRowInfo info = l.Row(k);
        index += int(info.hidden);
        at[size_t(k)] = index;
        if (!info.filler())
            ++index;
    }
    return at;
}

} // namespace

class TstEditModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyLeftTextHere_data();
    void copyLeftTextHere();
    void randomActions();

private:
    // One sequence; false with the log in `failure` when the saved bytes
    // differ from the model's.
    bool runSequence(quint32 seed, QString &failure);
    QString write(const QString &name, const QByteArray &bytes);

    TMainForm *fForm = nullptr;
    QTemporaryDir fDir;
    QStringList fErrors;
};

void TstEditModel::init()
{
    fErrors.clear();
    static_cast<TParluneApp *>(qApp)->SetErrorPresenter([this](const QString &m) { fErrors << m; });
    fForm = new TMainForm;
    fForm->show();
}

void TstEditModel::cleanup()
{
    delete fForm;
    fForm = nullptr;
}

QString TstEditModel::write(const QString &name, const QByteArray &bytes)
{
    const QString path = fDir.filePath(name);
    writeAll(path, bytes);
    return path;
}

// Taking the left text of a run across changes the run's lines and
// nothing else: the empty lines around it stay, and a run of added lines
// goes without taking the line after it.
void TstEditModel::copyLeftTextHere_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<int>("times");  // Alt+Right after F8, this many times
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("status");

    QTest::newRow("a changed line between empty lines")
        << QByteArray("first line\n\n\tindented with a tab\nthe line that DIFFERS\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << QByteArray("first line\n\n\tindented with a tab\nthe line that differs now\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << 1
        << QByteArray("first line\n\n\tindented with a tab\nthe line that DIFFERS\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << "Changes=0";
    QTest::newRow("an added line") << QByteArray("alpha\nbeta\ngamma\ndelta\n")
                                   << QByteArray("alpha\nbeta\nADDED\ngamma\ndelta\n") << 1
                                   << QByteArray("alpha\nbeta\ngamma\ndelta\n") << "Changes=0";
    QTest::newRow("an added line, Alt+Right again") << QByteArray("alpha\nbeta\ngamma\ndelta\n")
                                                    << QByteArray("alpha\nbeta\nADDED\ngamma\ndelta\n") << 2
                                                    << QByteArray("alpha\nbeta\ngamma\ndelta\n") << "Changes=0";
    QTest::newRow("added lines after empty ones") << QByteArray("a\nb\n")
                                                  << QByteArray("a\n\n\nnew\nnewer\n\nb\n") << 1
                                                  << QByteArray("a\n\n\n\nb\n") << "Changes=0";
    QTest::newRow("added lines at the end") << QByteArray("a\nb\n") << QByteArray("a\nb\n\nnew\n\n") << 1
                                            << QByteArray("a\nb\n\n\n") << "Changes=0";
    QTest::newRow("removed lines with empty lines between")
        << QByteArray("a\nb\n\nc\nd\n") << QByteArray("a\n\nd\n") << 1 << QByteArray("a\nb\n\nc\n\nd\n")
        << "Changes=0";
}

void TstEditModel::copyLeftTextHere()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(int, times);
    QFETCH(QByteArray, saved);
    QFETCH(QString, status);
    fForm->LoadFile(TSide::Left, write(QStringLiteral("copy-left.txt"), left));
    fForm->LoadFile(TSide::Right, write(QStringLiteral("copy-right.txt"), right));
    fForm->CompareButtonClick();
    fForm->RightMemo()->setFocus();
    QTest::keyClick(fForm, Qt::Key_F8);
    for (int i = 0; i < times; ++i)
        QTest::keyClick(fForm->RightMemo(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(fForm->Session().Status(), status);
    const QString out = fDir.filePath(QStringLiteral("copy-out.txt"));
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), saved);
    // Undone, the text is the right file again.
    for (int i = 0; i < times; ++i)
        fForm->RightMemo()->Undo();
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), right);
}

bool TstEditModel::runSequence(quint32 seed, QString &failure)
{
    TRandom rnd(seed);
    TSession &session = fForm->Session();
    TTextPane *pane = fForm->RightMemo();
    const QList<TTextEncoding> encodings{TTextEncoding::Utf8, TTextEncoding::Utf8Bom, TTextEncoding::Latin1,
                                         TTextEncoding::Utf16LE, TTextEncoding::Utf16BE};
    QStringList log;
    TModelFile right = randomFile(rnd, rnd.pick(encodings));
    TModelFile left = randomFile(rnd, rnd.pick(encodings), right.lines);
    fForm->LoadFile(TSide::Left, write(QStringLiteral("left.txt"), left.bytes()));
    fForm->LoadFile(TSide::Right, write(QStringLiteral("right.txt"), right.bytes()));
    log << QStringLiteral("left ") + shown(left.bytes()) << QStringLiteral("right ") + shown(right.bytes());
    // The model's undo history: state i is the text after i steps of the
    // pane's undo stack, whose index says where the pane stands.
    QList<QStringList> history{right.lines};

    // Saves as the window does: a text that Latin-1 cannot hold goes out
    // as UTF-8 with its mark, when the user agrees to that.
    const auto save = [&](const QString &path) {
        if (right.encoding == TTextEncoding::Latin1 && !latin1Only(right.lines.join(u'\n'))) {
            session.SaveRight(path, session.FallbackEncoding());
            right.encoding = TTextEncoding::Utf8Bom;
        } else {
            session.SaveRight(path);
        }
    };
    const auto typedText = [&] {
        QString text = rnd.pick(kTyped);
        if (right.encoding == TTextEncoding::Latin1 && !latin1Only(text))
            text = QStringLiteral("xy");
        return text;
    };
    const auto randomPos = [&](const TLines &l) {
        const int row = rnd.below(l.Count());
        return TTextPos{row, rnd.below(l.Length(row) + 1)};
    };
    // The model's part of an edit of rows from..to (to after from).
    const auto edit = [&](TTextPos from, TTextPos to, const QString &text) {
        const TLines &l = pane->Lines();
        const std::vector<int> at = textIndexOfRows(l);
        const auto lineOf = [&](int row) { return l.Row(row).filler() ? QString() : right.lines[at[size_t(row)]]; };
        const QString head = headAt(lineOf(from.line), from.col);
        const QString tail = tailAt(lineOf(to.line), to.col);
        const int first = at[size_t(from.line)];
        const int end = at[size_t(to.line)] + (l.Row(to.line).filler() ? 0 : 1);
        QStringList pieces = (head + text + tail).split(u'\n');
        right.lines.remove(first, end - first);
        for (qsizetype i = 0; i < pieces.size(); ++i)
            right.lines.insert(first + i, pieces[i]);
    };

    const int steps = 1 + rnd.below(24);
    for (int step = 0; step < steps; ++step) {
        const int before = pane->UndoStack().index();
        bool pushed = false;  // the action is one new undo step
        const int action = rnd.below(100);
        TLines &lines = pane->Lines();
        if (action < 25 && lines.Count() > 0) {
            TTextPos a = randomPos(lines), b = rnd.chance(60) ? a : randomPos(lines);
            if (b < a)
                std::swap(a, b);
            const QString text = typedText();
            log << QStringLiteral("type ") + shown(text) + QStringLiteral(" over ") + shown(a) + u'-' + shown(b);
            edit(a, b, text);
            pane->Select(a, b);
            pane->InsertTyped(text);
            pushed = true;
        } else if (action < 40 && lines.Count() > 0) {
            TTextPos a = randomPos(lines), b = randomPos(lines);
            if (b < a)
                std::swap(a, b);
            if (a == b)
                continue;
            log << QStringLiteral("delete ") + shown(a) + u'-' + shown(b);
            edit(a, b, {});
            pane->Select(a, b);
            pane->DeleteSelection();
            pushed = true;
        } else if (action < 47 && lines.Count() > 0) {
            const TTextPos a = randomPos(lines);
            const QString text = typedText() + u'\n' + typedText();
            log << QStringLiteral("paste ") + shown(text) + QStringLiteral(" at ") + shown(a);
            QApplication::clipboard()->setText(text);
            edit(a, a, text);
            pane->SetCaretPos(a);
            pane->Paste();
            pushed = true;
        } else if (action < 62) {
            // Copy Left Text Here on a run, when the caret is in one.
            const int row = lines.Count() ? rnd.below(lines.Count()) : 0;
            const auto run = lines.Count() ? DiffRuns::At(lines, row) : std::nullopt;
            // Not when the run is the whole text: a pane keeps one line,
            // so an empty line would stay where the text had none.
            if (!run || (run->first == 0 && run->first + run->count == lines.Count()))
                continue;
            const TLines &l = fForm->LeftMemo()->Lines();
            const std::vector<int> atRight = textIndexOfRows(lines);
            const std::vector<int> atLeft = textIndexOfRows(l);
            int low = INT_MAX, high = -1;
            for (int r = run->first; r < run->first + run->count; ++r)
                if (const int p = lines.Row(r).passRow; p >= 0) {
                    low = std::min(low, p);
                    high = std::max(high, p);
                }
            int leftFirst = -1, leftEnd = -1;
            for (int p = std::max(low, 0); p <= high && p < l.Count(); ++p)
                if (l.Row(p).passRow == p && !l.Row(p).filler()) {
                    if (leftFirst < 0)
                        leftFirst = atLeft[size_t(p)];
                    leftEnd = atLeft[size_t(p)] + 1;
                }
            const int last = run->first + run->count - 1;
            const int first = atRight[size_t(run->first)];
            const int end = atRight[size_t(last)] + (lines.Row(last).filler() ? 0 : 1);
            log << QStringLiteral("copy left at row %1 (rows %2..%3, text %4..%5 <- left %6..%7)")
                       .arg(row).arg(run->first).arg(last).arg(first).arg(end).arg(leftFirst).arg(leftEnd);
            right.lines.remove(first, end - first);
            for (int i = leftFirst; i >= 0 && i < leftEnd; ++i)
                right.lines.insert(first + (i - leftFirst), left.lines[i]);
            pane->SetCaretPos({row, 0});
            fForm->DiffCommands()->CopyLeftTextHere();
            pushed = true;
        } else if (action < 70 && pane->CanUndo()) {
            log << QStringLiteral("undo");
            pane->Undo();
        } else if (action < 76 && pane->CanRedo()) {
            log << QStringLiteral("redo");
            pane->Redo();
        } else if (action < 90) {
            TCompareRule rule;
            rule.ignoreCase = rnd.chance(70);
            rule.ignoreBlanks = rnd.chance(70);
            rule.ignoreEmptyLines = rnd.chance(70);
            const bool cancel = rnd.chance(20);
            log << QStringLiteral("scan case %1 blanks %2 empty %3%4")
                       .arg(rule.ignoreCase).arg(rule.ignoreBlanks).arg(rule.ignoreEmptyLines)
                       .arg(cancel ? QStringLiteral(", cancelled") : QString());
            session.Pass().SetYieldInterval(std::chrono::nanoseconds(0));
            session.SetYield([&session, cancel] {
                if (cancel)
                    session.Cancel();
            });
            session.SetRule(rule);
            fForm->CompareButtonClick();
        } else if (action < 95) {
            left = randomFile(rnd, rnd.pick(encodings), right.lines);
            log << QStringLiteral("load left ") + shown(left.bytes());
            fForm->LoadFile(TSide::Left, write(QStringLiteral("left.txt"), left.bytes()));
        } else {
            // Saved midway, then worked on: the file is the text from then on.
            const QString path = fDir.filePath(QStringLiteral("midway.txt"));
            log << QStringLiteral("save midway");
            save(path);
            pane->SetUnmodified();
            if (readAll(path) != right.bytes()) {
                failure = log.join(u'\n') + QStringLiteral("\nsaved midway:\n") + shown(readAll(path))
                          + QStringLiteral("\nexpected:\n") + shown(right.bytes());
                return false;
            }
        }
        // With PARLUNE_MODEL_TRACE set, every step is saved and checked, so
        // that a failure names the step it began with.
        const auto traceCheck = [&] {
            if (!qEnvironmentVariableIsSet("PARLUNE_MODEL_TRACE"))
                return true;
            const QString path = fDir.filePath(QStringLiteral("trace.txt"));
            session.SaveRight(path);
            if (readAll(path) == right.bytes())
                return true;
            failure = log.join(u'\n') + QStringLiteral("\nafter this step:\n") + shown(readAll(path))
                      + QStringLiteral("\nexpected:\n") + shown(right.bytes());
            return false;
        };
        // The model follows the pane's undo stack: a new step, a move in
        // it, or a history that a replaced text ended.
        const QUndoStack &undo = pane->UndoStack();
        if (pushed) {
            if (undo.index() != before + 1 || undo.count() != undo.index()) {
                failure = log.join(u'\n') + QStringLiteral("\nthe action was not one undo step");
                return false;
            }
            history.resize(before + 1);
            history << right.lines;
        } else if (undo.count() == 0) {
            history = {right.lines};
        } else {
            if (undo.index() >= history.size()) {
                failure = log.join(u'\n') + QStringLiteral("\nthe undo stack holds more than was done");
                return false;
            }
            right.lines = history[undo.index()];
        }
        if (!traceCheck())
            return false;
    }
    const QString out = fDir.filePath(QStringLiteral("saved.txt"));
    save(out);
    if (readAll(out) != right.bytes()) {
        failure = log.join(u'\n') + QStringLiteral("\nsaved:\n") + shown(readAll(out)) + QStringLiteral("\nexpected:\n")
                  + shown(right.bytes());
        return false;
    }
    return true;
}

void TstEditModel::randomActions()
{
    const int sequences = qEnvironmentVariableIsSet("PARLUNE_MODEL_SEQUENCES")
                              ? qEnvironmentVariableIntValue("PARLUNE_MODEL_SEQUENCES")
                              : 300;
    const quint32 firstSeed = quint32(qEnvironmentVariableIntValue("PARLUNE_MODEL_SEED"));
    for (int i = 0; i < sequences; ++i) {
        const quint32 seed = firstSeed + quint32(i);
        QString failure;
        if (!runSequence(seed, failure))
            QFAIL(qPrintable(QStringLiteral("seed %1:\n%2").arg(seed).arg(failure)));
        QVERIFY2(fErrors.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fErrors.join(u'\n'))));
    }
    qInfo("%d sequences, no difference", sequences);
}

int main(int argc, char **argv)
{
    TParluneApp app(argc, argv);
    TstEditModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editmodel.moc"
