// parlune-compare: the comparison of the window, without a window.
//
// The module (see Entry.h). Two files: loads them as the panes do, runs the
// same comparison pass and prints the aligned rows (default), the engine's
// compare records (--records), only the count (--count) or a unified diff
// of the files' own bytes (-u); --exact compares the lines' bytes instead
// (breaks included). Two folders (-r): one line per pair that differs, as
// diff -rq. Exit status: 0 equal, 1 different, 2 trouble.

#include "cli/Arguments.h"
#include "cli/Entry.h"
#include "cli/Unified.h"
#include "compare/ByteLines.h"
#include "compare/CompareOps.h"
#include "folders/FolderCompare.h"
#include "text/Errors.h"
#include "compare/HashUnit.h"
#include "text/Lines.h"
#include "text/FileSource.h"
#include "text/TextFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <QFile>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>

namespace {

constexpr const char *kUsage =
    "Usage: parlune-compare [RULE] [--records | --count | -u | --unified[=N]] [--] LEFT RIGHT\n"
    "       parlune-compare -r | --recursive [RULE] [--] LEFTDIR RIGHTDIR\n"
    "\n"
    "Compares two text files line by line as Parlune's \"Scan Difference\" does:\n"
    "empty lines are dropped, and lines that differ only in letter case, spaces\n"
    "or tabs count as equal.\n"
    "\n"
    "RULE (what counts as a difference):\n"
    "  --exact                  bytes count: a line is its bytes with its line\n"
    "                           break (CR LF is not LF, a last line without a\n"
    "                           break is not the line with one), as diff compares.\n"
    "  --strip-trailing-cr      with --exact, a CR LF break counts as an LF.\n"
    "  --no-ignore-case         letter case counts.\n"
    "  --no-ignore-blanks       spaces and tabs count.\n"
    "  --no-ignore-empty-lines  empty lines are kept and compared.\n"
    "\n"
    "Output (UTF-8):\n"
    "  default    one row per aligned line: left text, a mark, right text.\n"
    "             Marks: '|' same, '!' changed or removed, '+' added.\n"
    "  --records  one line per compare record: KIND INDEX1 INDEX2, with KIND one\n"
    "             of ckNone, ckAdd, ckDelete, ckModify and the indices counted\n"
    "             from 0 in the texts without their empty lines.\n"
    "  --count    nothing but the last line.\n"
    "  -u, --unified[=N]  a unified diff with N lines of context (3), numbered\n"
    "             in the files' own lines, for patch; no Changes= line. Lines\n"
    "             are the files' own bytes, breaks included (with --exact,\n"
    "             patch makes RIGHT of LEFT byte for byte); UTF-16 files and\n"
    "             files whose breaks are a CR alone are written as readable\n"
    "             UTF-8, which patch cannot apply.\n"
    "Every other format ends with the line Changes=N.\n"
    "\n"
    "LEFT and RIGHT may be files, pipes or FIFOs (/dev/stdin, /dev/null).\n"
    "After --, arguments are file names even when they start with '-'.\n"
    "\n"
    "With -r, two folders are compared entry by entry and every entry that is\n"
    "not the same gets one line in the words of diff -rq --no-dereference. Text\n"
    "files whose lines count as equal under the RULE are the same; --exact\n"
    "compares bytes only. Roots that are links to folders are followed; entries\n"
    "that cannot be read are named on standard error.\n"
    "\n"
    "Exit status: 0 when N is 0 (and -u printed nothing), 1 when it is not,\n"
    "2 on trouble.\n";

// The widest left column in default output; longer left lines push their
// row's mark to the right instead of widening every row.
constexpr int kMaxColumn = 60;

class TOut
{
public:
    TOut() { fBuf.reserve(kFlushAt + 65536); }
    ~TOut() { flush(); }
    void text(QByteArrayView s)
    {
        // A long text is written as it is, not copied first.
        if (s.size() >= kFlushAt) {
            flush();
            std::fwrite(s.data(), 1, size_t(s.size()), stdout);
            return;
        }
        fBuf.append(s);
        if (fBuf.size() >= kFlushAt)
            flush();
    }
    void chars(char c, qsizetype n) { fBuf.append(n, c); }
    void line(const TLineRec &r) { AppendUtf8(fBuf, r); }
    void endLine()
    {
        fBuf.append('\n');
        if (fBuf.size() >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (!fBuf.isEmpty())
            std::fwrite(fBuf.constData(), 1, size_t(fBuf.size()), stdout);
        fBuf.clear();
    }
    // Whether everything reached standard output (after flushing it).
    bool ok()
    {
        flush();
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 16;
    QByteArray fBuf;
};

void printRows(const TLines &left, const TLines &right, TOut &out)
{
    int width = 0;
    for (int i = 0; i < left.Count() && width < kMaxColumn; ++i)
        width = std::max(width, left.Length(i));
    width = std::min(width, kMaxColumn);
    for (int i = 0; i < left.Count(); ++i) {
        const TLineRec &l = left.Rec(i);
        const TLineRec &r = right.Rec(i);
        out.line(l);
        out.chars(' ', std::max<qsizetype>(0, width - qsizetype(l.length)) + 1);
        out.chars(CompareOps::RowMark(right, i), 1);
        if (r.length) {
            out.text(" ");
            out.line(r);
        }
        out.endLine();
    }
}

int fail(const QString &message)
{
    std::fprintf(stderr, "parlune-compare: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// -r: two folder trees, one line per entry that is not the same.
int compareFolders(const QByteArray &left, const QByteArray &right, bool exact, const TCompareRule &rule)
{
    for (const QByteArray &root : {left, right}) {
        struct stat st;
        if (::stat(root.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(QStringLiteral("%1 is not a folder").arg(QString::fromLocal8Bit(root)));
    }
    Folders::TOptions options;
    options.exact = exact;
    options.rule = rule;
    options.ignore.clear();
    std::vector<Folders::TEntry> entries;
    try {
        entries = Folders::CompareTrees(left, right, options);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    QByteArray complaints;
    const QByteArray report = Folders::RecursiveReport(left, right, entries, &complaints);
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    for (const QByteArray &line : complaints.split('\n'))
        if (!line.isEmpty())
            std::fprintf(stderr, "parlune-compare: %s\n", line.constData());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const bool trouble = std::any_of(entries.begin(), entries.end(), [](const Folders::TEntry &e) {
        return e.status == Folders::TStatus::Unreadable;
    });
    return trouble ? 2 : report.isEmpty() ? 0 : 1;
}

// Reads both sources on both cores at once; one file named twice (or one
// pipe: seq 1 9 | parlune-compare /dev/stdin /dev/stdin) is read once and
// compared with itself.
template <typename T, typename TRead>
std::pair<T, T> readBoth(const QList<QByteArray> &files, TRead read)
{
    struct stat a, b;
    const bool oneSource = ::stat(files[0].constData(), &a) == 0 && ::stat(files[1].constData(), &b) == 0
                        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    auto left = std::async(std::launch::async, [&] { return read(files[0]); });
    T right = oneSource ? T{} : read(files[1]);
    T l = left.get();
    if (oneSource)
        right = l;
    return {std::move(l), std::move(right)};
}

void printExactRows(const TByteLines &left, const TByteLines &right, const std::vector<TCompareRec> &records,
                    TOut &out)
{
    const TReadableLines readLeft(left), readRight(right);
    const auto length = [](const QByteArray &utf8) { return qsizetype(QString::fromUtf8(utf8).size()); };
    qsizetype width = 0;
    for (int i = 0; i < left.Count() && width < kMaxColumn; ++i)
        width = std::max(width, length(readLeft.Text(i)));
    width = std::min<qsizetype>(width, kMaxColumn);
    for (const TCompareRec &r : records) {
        const QByteArray l = r.Kind == ckAdd ? QByteArray() : readLeft.Text(r.oldIndex1);
        const QByteArray t = r.Kind == ckDelete ? QByteArray() : readRight.Text(r.oldIndex2);
        out.text(l);
        out.chars(' ', std::max<qsizetype>(0, width - length(l)) + 1);
        out.chars(CompareOps::RecordMark(r.Kind), 1);
        if (!t.isEmpty()) {
            out.text(" ");
            out.text(t);
        }
        out.endLine();
    }
}

// --exact: the files' lines as their bytes, line breaks included, as diff
// compares them.
int compareExact(const QList<QByteArray> &files, TFormat format, int context, bool stripTrailingCr)
{
    const std::pair<TSourceBytes, TSourceBytes> sources = readBoth<TSourceBytes>(files, [](const QByteArray &name) {
        return ReadSourceBytes(name, TSourceKind::Mapped);
    });
    const auto split = [&](const TSourceBytes &source, const QByteArray &name) {
        try {
            return SplitByteLines(source.bytes);
        } catch (const EParlune &e) {
            throw EParlune(QStringLiteral("Cannot read file \"%1\": %2").arg(QFile::decodeName(name), e.message()));
        }
    };
    auto leftSplit = std::async(std::launch::async, [&] { return split(sources.first, files[0]); });
    const TByteLines right = split(sources.second, files[1]);
    const TByteLines left = leftSplit.get();
    std::vector<int32_t> leftIds, rightIds;
    const int32_t idLimit = InternByteLines(left, right, stripTrailingCr, leftIds, rightIds);

    TDiff engine;
    TDiff::TOptions options;
    options.keepRecords = format != TFormat::Count;
    engine.SetOptions(options);
    engine.SetIdLimit(idLimit);
    engine.Execute(leftIds.data(), rightIds.data(), left.Count(), right.Count());
    leftIds = {};
    rightIds = {};
    const TDiffStats &s = engine.DiffStats();
    const qint64 changes = qint64(s.adds) + s.deletes + s.modifies;

    TOut out;
    if (format == TFormat::Records)
        for (const TCompareRec &r : engine.Records()) {
            out.text(QByteArray(ChangeKindName(r.Kind)) + ' ' + QByteArray::number(r.oldIndex1) + ' '
                     + QByteArray::number(r.oldIndex2));
            out.endLine();
        }
    if (format == TFormat::Rows)
        printExactRows(left, right, engine.Records(), out);
    if (format == TFormat::Unified) {
        Unified::Diff(left, right, engine.Records(), Unified::Label(files[0]), Unified::Label(files[1]), context,
                      [&out](QByteArrayView piece) { out.text(piece); });
    } else {
        out.text((CompareOps::kChangesPrefix + QString::number(changes)).toUtf8());
        out.endLine();
    }
    if (!out.ok())
        return fail(QStringLiteral("cannot write the output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return changes == 0 ? 0 : 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ParluneCompareMain(int argc, char **argv)
{
    const TArguments args = ReadArguments(argc, argv);
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.error.empty())
        return fail(QString::fromLocal8Bit(args.error.c_str()));
    const TFormat format = args.format;
    const bool exact = args.exact, stripTrailingCr = args.stripTrailingCr;
    const int context = args.context;
    TCompareRule rule;
    rule.ignoreCase = args.ignoreCase;
    rule.ignoreBlanks = args.ignoreBlanks;
    rule.ignoreEmptyLines = args.ignoreEmptyLines;
    QList<QByteArray> files;
    for (const std::string &name : args.files)
        files << QByteArray::fromStdString(name);
    if (files.size() != 2)
        return fail(QStringLiteral("expected two files, LEFT and RIGHT (see --help)"));
    if (args.recursive && stripTrailingCr)
        return fail(QStringLiteral("--strip-trailing-cr compares two files, not folders"));
    if (args.recursive)
        return compareFolders(files[0], files[1], exact, rule);

    // Regular files are mapped, not copied: one cut short meanwhile ends
    // the run as a failed read does.
    EndProcessOnMappedFault("parlune-compare: ");
    try {
        if (exact)
            return compareExact(files, format, context, stripTrailingCr);
        // The two files are read, split and hashed on both cores at once.
        // When blanks count, a tab is a tab (not the four spaces a pane shows).
        // The count alone needs no shown text: when blanks do not count,
        // a tab and the spaces it would show as are both dropped, so tabs
        // are kept and their lines are not copied to be expanded.
        const int tabSize = rule.ignoreBlanks && format != TFormat::Count ? 4 : 0;
        // All of each text, the final break too: a copy without it differed
        // from its own file in the last line. The bytes stay for -u, which
        // writes the files' own lines.
        const std::pair<TSourceBytes, TSourceBytes> sources = readBoth<TSourceBytes>(files, [](const QByteArray &name) {
            return ReadSourceBytes(name, TSourceKind::Mapped);
        });
        const auto decode = [tabSize](const TSourceBytes &source, const QByteArray &name) {
            try {
                return DecodeSource(source, tabSize, HashUnit::HashNormalized);
            } catch (const std::bad_alloc &) {
                throw EParlune(QStringLiteral("Cannot read file \"%1\": there is not enough memory for its lines")
                                   .arg(QFile::decodeName(name)));
            } catch (const EParlune &e) {
                throw EParlune(QStringLiteral("Cannot read file \"%1\": %2").arg(QFile::decodeName(name), e.message()));
            }
        };
        auto leftDecoded = std::async(std::launch::async, [&] { return decode(sources.first, files[0]); });
        TLoadedText rightText = decode(sources.second, files[1]);
        TLoadedText leftText = leftDecoded.get();
        TOut out;
        if (format == TFormat::Count) {
            // The count needs no rows: the lines go to the comparison as
            // they were read, and no line list is built.
            const TDiffStats s = CompareOps::CountChanges(std::move(leftText.lines), std::move(rightText.lines), rule);
            const qint64 changes = qint64(s.adds) + s.deletes + s.modifies;
            out.text((CompareOps::kChangesPrefix + QString::number(changes)).toUtf8());
            out.endLine();
            if (!out.ok())
                return fail(QStringLiteral("cannot write the output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return changes == 0 ? 0 : 1;
        }
        TLines left;
        TLines right;
        left.Assign(std::move(leftText));
        right.Assign(std::move(rightText));

        CompareOps::TComparePass pass(left, right);
        pass.SetRule(rule);
        if (format == TFormat::Records)
            pass.SetRecordSink([&out](const TCompareRec &r) {
                out.text(QByteArray(ChangeKindName(r.Kind)) + ' ' + QByteArray::number(r.oldIndex1) + ' '
                         + QByteArray::number(r.oldIndex2));
                out.endLine();
            });
        const QString status = pass.Run();
        if (format == TFormat::Rows)
            printRows(left, right, out);
        // A hunk may show what the rule lets pass (the break after a last
        // line): the status says that the files differ whenever one is shown.
        bool hunkShown = false;
        if (format == TFormat::Unified) {
            hunkShown = Unified::Diff(left, right, SplitByteLines(sources.first.bytes),
                                      SplitByteLines(sources.second.bytes), Unified::Label(files[0]),
                                      Unified::Label(files[1]), context, [&out](QByteArrayView piece) { out.text(piece); });
        } else {
            out.text(status.toUtf8());
            out.endLine();
        }
        if (!out.ok())
            return fail(QStringLiteral("cannot write the output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        const TDiffStats &s = pass.LastStats();
        return (s.adds + s.deletes + s.modifies) == 0 && !hunkShown ? 0 : 1;
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
