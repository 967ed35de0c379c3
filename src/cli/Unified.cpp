#include "cli/Unified.h"

#include "text/Errors.h"

#include <algorithm>
#include <functional>
#include <cstddef>
#include <ctime>
#include <sys/stat.h>
#include <vector>

namespace Unified {

namespace {

enum class TKind : uint8_t { Equal, Delete, Add };

// One line of the script: in the left file (Equal, Delete), the right file
// (Equal, Add) or both. A row of -1 stands for an empty line the pass hid.
struct TOp
{
    TKind kind;
    bool marked;  // starts a hunk (lines the comparison marked)
    int32_t leftRow;
    int32_t rightRow;
};

bool isMarked(const TLines &right, int row)
{
    return right.GetBreakPoint(row) || right.GetBookmark(row);
}

// The script over both files' lines, hidden empty lines included: those
// before a row pair up as far as both sides have them; the rest are removed
// or added lines that start no hunk of their own.
std::vector<TOp> scriptOf(const TLines &left, const TLines &right)
{
    std::vector<TOp> ops;
    const auto hidden = [&](uint64_t onLeft, uint64_t onRight) {
        const uint64_t both = std::min(onLeft, onRight);
        ops.insert(ops.end(), size_t(both), TOp{TKind::Equal, false, -1, -1});
        ops.insert(ops.end(), size_t(onLeft - both), TOp{TKind::Delete, false, -1, -1});
        ops.insert(ops.end(), size_t(onRight - both), TOp{TKind::Add, false, -1, -1});
    };
    const int rows = std::min(left.Count(), right.Count());
    for (int k = 0; k < rows; ++k) {
        hidden(left.Row(k).hidden, right.Row(k).hidden);
        const bool leftLine = !left.Row(k).filler();
        const bool rightLine = !right.Row(k).filler();
        if (!isMarked(right, k) && leftLine && rightLine) {
            ops.push_back({TKind::Equal, false, k, k});
            continue;
        }
        if (leftLine)
            ops.push_back({TKind::Delete, true, k, -1});
        if (rightLine)
            ops.push_back({TKind::Add, true, -1, k});
    }
    hidden(left.HiddenAtEnd(), right.HiddenAtEnd());
    // A file without a final break whose last line is empty ends before
    // that line (a file with no lines at all shows one empty row): the line
    // is no line of that file.
    const auto lastIndex = [&](TKind other) {
        for (size_t k = ops.size(); k-- > 0;)
            if (ops[k].kind != other)
                return std::ptrdiff_t(k);
        return std::ptrdiff_t(-1);
    };
    const auto emptyRow = [](const TLines &side, int32_t row) { return row < 0 || side.Rec(row).length == 0; };
    if (const std::ptrdiff_t at = lastIndex(TKind::Add);
        at >= 0 && !left.FinalBreak() && emptyRow(left, ops[size_t(at)].leftRow)) {
        TOp &op = ops[size_t(at)];
        if (op.kind == TKind::Equal)
            op = {TKind::Add, true, -1, op.rightRow};
        else
            ops.erase(ops.begin() + at);
    }
    if (const std::ptrdiff_t at = lastIndex(TKind::Delete);
        at >= 0 && !right.FinalBreak() && emptyRow(right, ops[size_t(at)].rightRow)) {
        TOp &op = ops[size_t(at)];
        if (op.kind == TKind::Equal)
            op = {TKind::Delete, true, op.leftRow, -1};
        else
            ops.erase(ops.begin() + at);
    }
    // A line is context only when it has the same bytes on both sides, its
    // break included: each file's last line has one only with a final break.
    const std::ptrdiff_t leftLast = lastIndex(TKind::Add), rightLast = lastIndex(TKind::Delete);
    const auto breakAfter = [&](std::ptrdiff_t at, std::ptrdiff_t last, const TLines &side) {
        return at != last || side.FinalBreak();
    };
    std::vector<std::ptrdiff_t> split;
    for (const std::ptrdiff_t at : {leftLast, rightLast})
        if (at >= 0 && ops[size_t(at)].kind == TKind::Equal
            && breakAfter(at, leftLast, left) != breakAfter(at, rightLast, right)
            && std::find(split.begin(), split.end(), at) == split.end())
            split.push_back(at);
    std::sort(split.rbegin(), split.rend());
    for (const std::ptrdiff_t at : split) {
        const TOp equal = ops[size_t(at)];
        ops[size_t(at)] = {TKind::Delete, true, equal.leftRow, -1};
        ops.insert(ops.begin() + at + 1, {TKind::Add, true, -1, equal.rightRow});
    }
    return ops;
}

// "start,count" of a hunk side, as diff writes it: "start" alone for one
// line; an empty side names the line before it.
QByteArray range(int first, int count)
{
    if (count == 1)
        return QByteArray::number(first);
    return QByteArray::number(count == 0 ? first - 1 : first) + ',' + QByteArray::number(count);
}

// The output on its way to the sink: gathered into pieces of about
// kPiece bytes (a diff of two large files that differ throughout is as
// large as both); a longer text goes to the sink as it is, not copied.
class TPieces
{
public:
    explicit TPieces(const TSink &sink) : fSink(sink) { fBuf.reserve(kPiece + 4096); }
    TPieces &operator<<(QByteArrayView text)
    {
        if (text.size() >= kPiece) {
            flush();
            fSink(text);
            return *this;
        }
        fBuf.append(text);
        if (fBuf.size() >= kPiece)
            flush();
        return *this;
    }
    TPieces &operator<<(char c)
    {
        fBuf.append(c);
        return *this;
    }
    void flush()
    {
        if (!fBuf.isEmpty())
            fSink(fBuf);
        fBuf.clear();
    }

private:
    static constexpr qsizetype kPiece = 1 << 16;
    const TSink &fSink;
    QByteArray fBuf;
};

// Writes one line of a hunk: the sign, the file's line (from 0) and its
// break, and diff's note after a last line that has none.
using TWriteLine = std::function<void(TPieces &out, char sign, int32_t line)>;

// Where a hunk that shows the change at `change` starts: `context` equal
// lines before it, and more when a change that starts no hunk of its own
// lies among them (so that patch finds real context on both ends).
int hunkStart(const std::vector<TOp> &ops, int change, int context, int floor)
{
    int first = change, equal = 0;
    while (first > floor && equal < context) {
        --first;
        equal = ops[size_t(first)].kind == TKind::Equal ? equal + 1 : 0;
    }
    return first;
}

bool hunks(const std::vector<TOp> &ops, int leftLines, int rightLines, const QByteArray &leftName,
           const QByteArray &rightName, int context, const TWriteLine &writeLeft, const TWriteLine &writeRight,
           const TSink &sink)
{
    const int n = int(ops.size());
    // Line numbers (from 1) of each op's line in either file: the next
    // line's where the op has none there.
    std::vector<int> oldNo(size_t(n) + 1), newNo(size_t(n) + 1);
    int o = 1, w = 1;
    for (int i = 0; i < n; ++i) {
        oldNo[size_t(i)] = o;
        newNo[size_t(i)] = w;
        o += ops[size_t(i)].kind != TKind::Add;
        w += ops[size_t(i)].kind != TKind::Delete;
    }
    oldNo[size_t(n)] = o;
    newNo[size_t(n)] = w;
    // The script must stand for the files' lines as they were split.
    if (o - 1 != leftLines || w - 1 != rightLines)
        throw EParlune(QStringLiteral("the comparison's lines are not the files' lines"));

    TPieces out(sink);
    bool shown = false;
    int i = 0;
    while (i < n) {
        while (i < n && !ops[size_t(i)].marked)
            ++i;
        if (i == n)
            break;
        // A hunk runs from `context` equal lines before its first change to
        // `context` equal lines after its last, taking in every change
        // whose own context would meet it.
        const int first = hunkStart(ops, i, context, 0);
        int last = i, end = i + 1;
        for (;;) {
            int equal = 0;
            end = last + 1;
            while (end < n && equal < context) {
                if (ops[size_t(end)].kind == TKind::Equal) {
                    ++equal;
                } else {
                    equal = 0;
                    last = end;
                }
                ++end;
            }
            int next = end;
            while (next < n && !ops[size_t(next)].marked)
                ++next;
            if (next == n || hunkStart(ops, next, context, last + 1) > end)
                break;
            last = next;
        }
        if (!shown)
            out << "--- " + leftName + "\n+++ " + rightName + '\n';
        shown = true;
        out << "@@ -" + range(oldNo[size_t(first)], oldNo[size_t(end)] - oldNo[size_t(first)]) + " +"
             + range(newNo[size_t(first)], newNo[size_t(end)] - newNo[size_t(first)]) + " @@\n";
        for (int j = first; j < end;) {
            const TOp &op = ops[size_t(j)];
            if (op.kind == TKind::Equal) {
                writeLeft(out, ' ', oldNo[size_t(j)] - 1);
                ++j;
                continue;
            }
            // A run of changes: its removed lines first, then its added ones.
            int k = j;
            while (k < end && ops[size_t(k)].kind != TKind::Equal)
                ++k;
            for (int m = j; m < k; ++m)
                if (ops[size_t(m)].kind == TKind::Delete)
                    writeLeft(out, '-', oldNo[size_t(m)] - 1);
            for (int m = j; m < k; ++m)
                if (ops[size_t(m)].kind == TKind::Add)
                    writeRight(out, '+', newNo[size_t(m)] - 1);
            j = k;
        }
        i = end;
    }
    out.flush();
    return shown;
}

// Writes a line as its bytes, break included, where patch reads the file's
// lines as they are split here; else (UTF-16, CRs alone) as readable UTF-8.
TWriteLine byteWriter(const TByteLines &lines, const TReadableLines &readable)
{
    const bool asBytes = lines.unit == TByteLines::TUnit::Byte && !lines.loneCr;
    return [&lines, &readable, asBytes](TPieces &out, char sign, int32_t i) {
        out << sign;
        const bool broken = lines.BreakSize(i) > 0;
        if (asBytes) {
            out << lines.Line(i);
            if (!broken)
                out << "\n\\ No newline at end of file\n";
            return;
        }
        out << readable.Text(i) << '\n';
        if (!broken)
            out << "\\ No newline at end of file\n";
    };
}

} // namespace

QByteArray Label(const QByteArray &name)
{
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return name;
    struct tm local;
    if (!::localtime_r(&st.st_mtim.tv_sec, &local))
        return name;
    char when[64];
    const size_t date = std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char zone[16];
    const size_t offset = std::strftime(zone, sizeof zone, "%z", &local);
    return name + '\t' + QByteArray(when, qsizetype(date)) + '.'
         + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)).rightJustified(9, '0') + ' '
         + QByteArray(zone, qsizetype(offset));
}

bool Diff(const TLines &left, const TLines &right, const TByteLines &leftBytes, const TByteLines &rightBytes,
          const QByteArray &leftName, const QByteArray &rightName, int context, const TSink &sink)
{
    // A file of a byte-order mark alone holds no line of text.
    const auto textLines = [](const TByteLines &lines) {
        const bool markAlone = lines.Count() == 1 && lines.BreakSize(0) == 0
                            && (lines.bytes == "\xEF\xBB\xBF" || lines.bytes == "\xFF\xFE" || lines.bytes == "\xFE\xFF");
        return markAlone ? 0 : lines.Count();
    };
    const TReadableLines readLeft(leftBytes), readRight(rightBytes);
    return hunks(scriptOf(left, right), textLines(leftBytes), textLines(rightBytes), leftName, rightName, context,
                 byteWriter(leftBytes, readLeft), byteWriter(rightBytes, readRight), sink);
}

bool Diff(const TByteLines &left, const TByteLines &right, const std::vector<TCompareRec> &records,
          const QByteArray &leftName, const QByteArray &rightName, int context, const TSink &sink)
{
    std::vector<TOp> ops;
    ops.reserve(records.size());
    for (const TCompareRec &r : records) {
        if (r.Kind == ckNone) {
            ops.push_back({TKind::Equal, false, r.oldIndex1, r.oldIndex2});
            continue;
        }
        if (r.Kind != ckAdd)
            ops.push_back({TKind::Delete, true, r.oldIndex1, -1});
        if (r.Kind != ckDelete)
            ops.push_back({TKind::Add, true, -1, r.oldIndex2});
    }
    const TReadableLines readLeft(left), readRight(right);
    return hunks(ops, left.Count(), right.Count(), leftName, rightName, context, byteWriter(left, readLeft),
                 byteWriter(right, readRight), sink);
}

} // namespace Unified
