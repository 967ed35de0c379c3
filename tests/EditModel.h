#pragma once
// A model of the right text as the user makes it, for tests and fuzzing:
// a random file pair and a random sequence of actions run in the real
// window (typing, deleting, pasting, Copy Left Text Here, undo, redo,
// passes under each rule, cancelled passes, left loads, saves), each also
// applied to a plain list of lines; the saved bytes must be the list's.

#include "app/DiffCommands.h"
#include "app/MainForm.h"
#include "compare/DiffRuns.h"
#include "panes/TextPane.h"
#include "session/Session.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUndoStack>
#include <algorithm>
#include <climits>
#include <functional>

namespace EditModel {

QString shown(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" "));
}

inline QString shown(const QString &text)
{
    return shown(text.toUtf8());
}

inline QString shown(TTextPos p)
{
    return QString::number(p.line) + u':' + QString::number(p.col);
}

// A file as the model knows it: its lines (without breaks), the break
// after each (the last one's is written only with a final break) and its
// format. lineBreak is the file's first break, which typed breaks take.
struct TModelFile
{
    QStringList lines;
    QList<QByteArray> breaks;
    TTextEncoding encoding = TTextEncoding::Utf8;
    QByteArray lineBreak = "\n";
    bool finalBreak = true;

    // Lines [first, end) become pieces: each ends with the text's break
    // but the last, which ends with lastBreak.
    void replace(int first, int end, const QStringList &pieces, const QByteArray &lastBreak)
    {
        lines.remove(first, end - first);
        breaks.remove(first, end - first);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            lines.insert(first + i, pieces[i]);
            breaks.insert(first + i, i + 1 == pieces.size() ? lastBreak : lineBreak);
        }
    }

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
                text += QString::fromLatin1(breaks[i]);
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
        default: {
            // A byte that was not UTF-8 is held as U+DC00 + byte and goes out as itself.
            QByteArray out;
            for (QChar c : text)
                out += c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF ? QByteArray(1, char(c.unicode() - 0xDC00))
                                                                      : QString(c).toUtf8();
            return out;
        }
        }
    }
};

// Line texts the files are made of: repeats, case and blank variants, empty
// and blank lines, trailing blanks, non-ASCII.
inline const QStringList kPool{QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("al pha"),
                        QStringLiteral("beta"), QStringLiteral("gamma  "), QString(), QString(), QString(),
                        QStringLiteral(" "), QStringLiteral("d\u00e9j\u00e0 vu"), QStringLiteral("x = 1;"),
                        QStringLiteral("}"), QStringLiteral("\u0105\u0119 \u03c9"), QStringLiteral("\tindented"),
                        QStringLiteral("\t\tdeep"), QStringLiteral("a\tb\tc"), QStringLiteral("tab at end\t")};

// A line's text before and from a column as the pane shows it (a tab
// takes four columns); a tab the column cuts becomes its spaces.
constexpr int kTab = 4;

inline QString headAt(const QString &line, int col)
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

inline QString tailAt(const QString &line, int col)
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
inline const QStringList kTyped{QStringLiteral("zz"), QStringLiteral("\n"), QStringLiteral("q\nr"), QStringLiteral("\n\n"),
                         QStringLiteral("ALPHA"), QStringLiteral("caf\u00e9"), QStringLiteral("\u4f60\u597d"),
                         QStringLiteral("a\n\nb\n")};

inline bool latin1Only(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// The choices of a sequence: from a seeded generator, or from the bytes a
// fuzzer gives (zeros once they are used up).
class TRandom
{
public:
    explicit TRandom(quint32 seed)
    {
        auto gen = std::make_shared<QRandomGenerator>(seed);
        fNext = [gen] { return gen->generate(); };
    }
    TRandom(const uint8_t *data, size_t size)
    {
        fNext = [data, size, at = size_t(0)]() mutable {
            quint32 v = 0;
            for (int i = 0; i < 4; ++i)
                v = v << 8 | (at < size ? data[at++] : 0);
            return v;
        };
    }
    int below(int n) { return n <= 0 ? 0 : int(fNext() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QList<T> &list) { return list[below(int(list.size()))]; }

private:
    std::function<quint32()> fNext;
};

// A sequence's files hold either tabs or bytes that are not UTF-8, never
// both: a line that holds both keeps no tabs once edited (its text can be
// stored with its tabs only as valid UTF-8).
enum class TExtras { Tabs, BadBytes };

inline TModelFile randomFile(TRandom &rnd, TTextEncoding encoding, TExtras extras, const QStringList &from = {})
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
    // A UTF-8 file with its byte-order mark stays UTF-8 with bytes that are
    // not; without the mark it would be read as Latin-1.
    if (encoding == TTextEncoding::Utf8)
        for (QString &line : f.lines)
            if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }))
                line = QStringLiteral("x");
    if (extras == TExtras::BadBytes)
        for (QString &line : f.lines)
            line.replace(u'\t', u' ');
    if (encoding == TTextEncoding::Utf8Bom && extras == TExtras::BadBytes && rnd.chance(50))
        f.lines.insert(rnd.below(int(f.lines.size()) + 1), QStringLiteral("bad") + QChar(0xDCFF) + QChar(0xDCC3)
                                                               + QStringLiteral(" bytes"));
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
    // Some files mix their breaks: each line keeps its own, the first
    // one's is the file's. (A CR before an empty LF line would read as
    // one CR LF: that pair is not made.)
    for (qsizetype i = 0; i < f.lines.size(); ++i)
        f.breaks << (rnd.chance(20) ? breaks[rnd.below(3)] : f.lineBreak);
    for (qsizetype i = 0; i + 1 < f.lines.size(); ++i)
        if (f.breaks[i] == "\r" && f.lines[i + 1].isEmpty() && f.breaks[i + 1] == "\n")
            f.breaks[i + 1] = "\r\n";
    if (f.lines.size() > 1 || f.finalBreak)
        f.lineBreak = f.breaks.front();
    if (!f.finalBreak)
        f.breaks.back() = f.lineBreak;  // as a line without a break is read
    return f;
}

// Where the rows of a pane stand in its text: the index of row k's line,
// or for a filler the index where a line made there goes.
inline std::vector<int> textIndexOfRows(const TLines &l)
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

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline bool runSequence(TMainForm &form, const QString &folder, TRandom &rnd, QString &failure, QStringList &log);

// One sequence in the window, its files in folder; false with the log of
// what was done in `failure` when the saved bytes differ from the model's,
// the undo stack from the actions, or an action failed.
inline bool RunSequence(TMainForm &form, const QString &folder, TRandom &rnd, QString &failure)
{
    QStringList log;
    try {
        return runSequence(form, folder, rnd, failure, log);
    } catch (const std::exception &e) {
        failure = log.join(u'\n') + QStringLiteral("\nfailed: ") + QString::fromUtf8(e.what());
        return false;
    }
}

inline bool runSequence(TMainForm &form, const QString &folder, TRandom &rnd, QString &failure, QStringList &log)
{
    TMainForm *fForm = &form;
    TSession &session = fForm->Session();
    TTextPane *pane = fForm->RightMemo();
    const QList<TTextEncoding> encodings{TTextEncoding::Utf8, TTextEncoding::Utf8Bom, TTextEncoding::Latin1,
                                         TTextEncoding::Utf16LE, TTextEncoding::Utf16BE};
    const TExtras extras = rnd.chance(70) ? TExtras::Tabs : TExtras::BadBytes;
    TModelFile right = randomFile(rnd, rnd.pick(encodings), extras);
    TModelFile left = randomFile(rnd, rnd.pick(encodings), extras, right.lines);
    fForm->LoadFile(TSide::Left, writeFile(folder, QStringLiteral("left.txt"), left.bytes()));
    fForm->LoadFile(TSide::Right, writeFile(folder, QStringLiteral("right.txt"), right.bytes()));
    log << QStringLiteral("left ") + shown(left.bytes()) << QStringLiteral("right ") + shown(right.bytes());
    // The model's undo history: state i is the text after i steps of the
    // pane's undo stack, whose index says where the pane stands.
    using TState = std::pair<QStringList, QList<QByteArray>>;
    QList<TState> history{{right.lines, right.breaks}};

    // Saves as the window does: a text that Latin-1 cannot hold goes out
    // as UTF-8 with its mark, when the user agrees to that.
    const auto save = [&](const QString &path) {
        if (right.encoding == TTextEncoding::Latin1 && !latin1Only(right.lines.join(u'\n'))) {
            right.encoding = session.FallbackEncoding();
            session.SaveRight(path, right.encoding);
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
        // The last new line ends as the last line edited did; over a
        // filler, with the text's own break.
        const QByteArray lastBreak = l.Row(to.line).filler() ? right.lineBreak : right.breaks[end - 1];
        right.replace(first, end, (head + text + tail).split(u'\n'), lastBreak);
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
            for (int p = 0; p < l.Count(); ++p)
                if (l.Row(p).passRow >= low && l.Row(p).passRow <= high && !l.Row(p).filler()) {
                    if (leftFirst < 0)
                        leftFirst = atLeft[size_t(p)];
                    leftEnd = atLeft[size_t(p)] + 1;
                }
            const int last = run->first + run->count - 1;
            const int first = atRight[size_t(run->first)];
            const int end = atRight[size_t(last)] + (lines.Row(last).filler() ? 0 : 1);
            log << QStringLiteral("copy left at row %1 (rows %2..%3, text %4..%5 <- left %6..%7)")
                       .arg(row).arg(run->first).arg(last).arg(first).arg(end).arg(leftFirst).arg(leftEnd);
            // The lines taken end with this text's own break.
            const QStringList taken = leftFirst >= 0 ? left.lines.mid(leftFirst, leftEnd - leftFirst) : QStringList();
            right.lines.remove(first, end - first);
            right.breaks.remove(first, end - first);
            for (qsizetype i = 0; i < taken.size(); ++i) {
                right.lines.insert(first + i, taken[i]);
                right.breaks.insert(first + i, right.lineBreak);
            }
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
            // A pass leaves the text as it was and keeps the history: with
            // steps to undo, it adds one that goes back to the rows before.
            // A pass right after another joins its step. (A new rule
            // compares once more: two passes, the first of which may end
            // before a cancel reaches it.)
            const QUndoStack &undo = pane->UndoStack();
            const bool joined = before > 0 && before == undo.index()
                             && dynamic_cast<const TRelayCommand *>(undo.command(before - 1));
            if (before > 0 && session.Status().startsWith(CompareOps::kChangesPrefix) && undo.index() <= before
                && !joined) {
                failure = log.join(u'\n') + QStringLiteral("\nthe pass ended the undo history");
                return false;
            }
            if (undo.index() > before) {
                if (undo.count() != undo.index()) {
                    failure = log.join(u'\n') + QStringLiteral("\na pass left steps to redo");
                    return false;
                }
                history.resize(before + 1);
                while (history.size() <= undo.index())
                    history << TState{right.lines, right.breaks};
            }
        } else if (action < 95) {
            left = randomFile(rnd, rnd.pick(encodings), extras, right.lines);
            log << QStringLiteral("load left ") + shown(left.bytes());
            fForm->LoadFile(TSide::Left, writeFile(folder, QStringLiteral("left.txt"), left.bytes()));
        } else {
            // Saved midway, then worked on: the file is the text from then on.
            const QString path = QDir(folder).filePath(QStringLiteral("midway.txt"));
            log << QStringLiteral("save midway");
            save(path);
            pane->SetUnmodified();
            if (readFile(path) != right.bytes()) {
                failure = log.join(u'\n') + QStringLiteral("\nsaved midway:\n") + shown(readFile(path))
                          + QStringLiteral("\nexpected:\n") + shown(right.bytes());
                return false;
            }
        }
        // With PARLUNE_MODEL_TRACE set, every step is saved and checked, so
        // that a failure names the step it began with.
        const auto traceCheck = [&] {
            if (!qEnvironmentVariableIsSet("PARLUNE_MODEL_TRACE"))
                return true;
            const QString path = QDir(folder).filePath(QStringLiteral("trace.txt"));
            session.SaveRight(path);
            if (readFile(path) == right.bytes())
                return true;
            failure = log.join(u'\n') + QStringLiteral("\nafter this step:\n") + shown(readFile(path))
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
            history << TState{right.lines, right.breaks};
        } else if (undo.count() == 0) {
            history = {{right.lines, right.breaks}};
        } else {
            if (undo.index() >= history.size()) {
                failure = log.join(u'\n') + QStringLiteral("\nthe undo stack holds more than was done");
                return false;
            }
            std::tie(right.lines, right.breaks) = history[undo.index()];
        }
        if (!traceCheck())
            return false;
    }
    const QString out = QDir(folder).filePath(QStringLiteral("saved.txt"));
    save(out);
    if (readFile(out) != right.bytes()) {
        failure = log.join(u'\n') + QStringLiteral("\nsaved:\n") + shown(readFile(out)) + QStringLiteral("\nexpected:\n")
                  + shown(right.bytes());
        return false;
    }
    return true;
}

} // namespace EditModel
