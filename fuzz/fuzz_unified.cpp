// libFuzzer target: parlune-compare's unified diff, applied as patch applies
// it, with no fuzz.
//
// The input's first byte picks the rule (exact or the default), the rest is
// cut at its first 0xFF 0x00 pair (or in the middle) into two files. The
// hunks must apply to the left file line for line: each hunk's ranges count
// its lines, its context and removed lines are the left file's own lines at
// the place its header names, in order. Under --exact, the applied diff gives the right
// file byte for byte wherever patch reads the files' lines as they are
// split (no UTF-16, no CR alone).
#include "cli/Unified.h"
#include "compare/ByteLines.h"
#include "compare/CompareOps.h"
#include "compare/HashUnit.h"
#include "FuzzCheck.h"
#include "text/TextFile.h"

#include <QByteArrayView>
#include <QList>

namespace {

// The file's lines as patch reads them: each up to and including its LF.
QList<QByteArray> patchLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines << bytes.mid(from, end - from);
        from = end;
    }
    return lines;
}

// Parses "-a,b +c,d" (",b" left out for one line).
void parseRange(QByteArrayView text, int &start, int &count)
{
    const qsizetype comma = text.indexOf(',');
    bool ok = false;
    start = (comma < 0 ? text : text.first(comma)).toInt(&ok);
    check(ok);
    count = comma < 0 ? 1 : text.sliced(comma + 1).toInt(&ok);
    check(ok && start >= 0 && count >= 0);
}

// Applies the diff to left strictly; returns the new file's bytes. The new
// side's line numbers are checked only where the diff shows every
// difference (wholeDiff): under a rule, the changes it lets pass are not in
// it, so the patched file is not the right one.
QByteArray apply(const QByteArray &diff, const QByteArray &left, bool wholeDiff)
{
    const QList<QByteArray> old = patchLines(left);
    QList<QByteArray> out;  // lines, each as it is written (a last without LF)
    const QList<QByteArray> lines = patchLines(diff);
    qsizetype k = 0, at = 0;  // the next diff line, the next left line
    if (diff.isEmpty())
        return left;
    check(lines.size() >= 3 && lines[0].startsWith("--- ") && lines[1].startsWith("+++ "));
    k = 2;
    while (k < lines.size()) {
        const QByteArray header = lines[k++];
        check(header.startsWith("@@ -") && header.endsWith(" @@\n"));
        const QByteArrayView ranges = QByteArrayView(header).sliced(4, header.size() - 8);
        const qsizetype plus = ranges.indexOf(" +");
        check(plus > 0);
        int oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        parseRange(ranges.first(plus), oldStart, oldCount);
        parseRange(ranges.sliced(plus + 2), newStart, newCount);
        const qsizetype first = oldCount == 0 ? oldStart : oldStart - 1;
        check(first >= at && first <= old.size());
        while (at < first)
            out << old[at++];
        if (wholeDiff)
            check(newCount == 0 ? newStart == qsizetype(out.size()) : newStart - 1 == qsizetype(out.size()));
        int seenOld = 0, seenNew = 0;
        while (k < lines.size() && !lines[k].startsWith("@@")) {
            QByteArray line = lines[k++];
            check(line.endsWith('\n'));
            if (k < lines.size() && lines[k] == "\\ No newline at end of file\n") {
                line.chop(1);
                ++k;
            }
            const char sign = line[0];
            const QByteArray text = line.mid(1);
            if (sign == ' ' || sign == '-') {
                check(at < old.size() && old[at] == text);
                ++at;
                ++seenOld;
            }
            if (sign == ' ' || sign == '+') {
                out << text;
                ++seenNew;
            }
            check(sign == ' ' || sign == '-' || sign == '+');
        }
        check(seenOld == oldCount && seenNew == newCount);
    }
    while (at < old.size())
        out << old[at++];
    return out.join();
}

bool patchReads(const TByteLines &lines)
{
    return lines.unit == TByteLines::TUnit::Byte && !lines.loneCr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const bool exact = data[0] & 1;
    const int context = (data[0] >> 1) & 3;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = input.indexOf(QByteArrayView("\xFF\x00", 2));
    const QByteArray left = cut < 0 ? input.left(input.size() / 2) : input.left(cut);
    const QByteArray right = cut < 0 ? input.mid(input.size() / 2) : input.mid(cut + 2);
    const TByteLines leftLines = SplitByteLines(left), rightLines = SplitByteLines(right);

    QByteArray diff;
    if (exact) {
        std::vector<int32_t> l, r;
        const int32_t limit = InternByteLines(leftLines, rightLines, false, l, r);
        TDiff engine;
        engine.SetIdLimit(limit);
        engine.Execute(l.data(), r.data(), int(l.size()), int(r.size()));
        const bool shown = Unified::Diff(leftLines, rightLines, engine.Records(), "a", "b", context,
                                         [&diff](QByteArrayView piece) { diff += piece; });
        check(shown == !diff.isEmpty() && diff.isEmpty() == (left == right));
    } else {
        TLines a, b;
        a.Assign(DecodeText(left, 4, HashUnit::HashNormalized));
        b.Assign(DecodeText(right, 4, HashUnit::HashNormalized));
        CompareOps::TComparePass pass(a, b);
        pass.Run();
        const bool shown = Unified::Diff(a, b, leftLines, rightLines, "a", "b", context,
                                         [&diff](QByteArrayView piece) { diff += piece; });
        check(shown == !diff.isEmpty());
    }
    if (!patchReads(leftLines) || !patchReads(rightLines))
        return 0;
    const QByteArray patched = apply(diff, left, exact);
    if (exact)
        check(patched == right);
    return 0;
}
