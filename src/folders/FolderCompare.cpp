#include "folders/FolderCompare.h"

#include "base/Posix.h"
#include "compare/CompareOps.h"
#include "compare/HashUnit.h"
#include "text/Errors.h"
#include "text/Lines.h"
#include "text/TextFile.h"

#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Folders {
namespace {

// A root given as "a/" names its entries "a/f", as diff does.
QByteArray join(const QByteArray &root, const QByteArray &rel)
{
    if (rel.isEmpty())
        return root;
    return root.endsWith('/') ? root + rel : root + '/' + rel;
}

} // namespace

const char *SpecialKindWords(quint32 type)
{
    switch (type) {
    case S_IFIFO: return "fifo";
    case S_IFCHR: return "character special file";
    case S_IFBLK: return "block special file";
    case S_IFSOCK: return "socket";
    default: return "special file";
    }
}

TEntrySide DescribeSide(const QByteArray &path)
{
    TEntrySide side;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            side.error = SystemReason(errno), side.kind = TKind::Special;
        return side;
    }
    side.size = st.st_size;
    side.mtime = st.st_mtim.tv_sec;
    side.type = st.st_mode & S_IFMT;
    side.device = st.st_rdev;
    if (S_ISREG(st.st_mode))
        side.kind = TKind::File;
    else if (S_ISDIR(st.st_mode))
        side.kind = TKind::Folder;
    else if (S_ISLNK(st.st_mode)) {
        side.kind = TKind::Link;
        char buf[4096];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
        if (n >= 0)
            side.linkTarget = QByteArray(buf, n);
    } else
        side.kind = TKind::Special;
    return side;
}

namespace {

// The names in one folder, sorted by bytes; an error leaves the reason.
// A root is followed when it is a link; a folder within never is.
QList<QByteArray> listNames(const QByteArray &path, bool root, QString *error)
{
    QList<QByteArray> names;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | (root ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        *error = SystemReason(errno);
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent *d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") && std::strcmp(d->d_name, ".."))
            names << QByteArray(d->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

constexpr size_t kTextProbe = 8192;

bool looksLikeText(const QByteArray &path)
{
    const TFd f = OpenForReading(path.constData(), O_NOFOLLOW | O_NONBLOCK);
    char buf[kTextProbe];
    const ssize_t n = f.valid() ? ReadFull(f.get(), buf, sizeof buf) : -1;
    return n >= 0 && !std::memchr(buf, 0, size_t(n));
}

bool equalByLines(const QByteArray &left, const QByteArray &right, const TCompareRule &rule,
                  const std::atomic<bool> *stop)
{
    // Tabs stay tabs: where blanks count, a tab is not the spaces a pane
    // shows for it, in the file window's comparison too; where they do not,
    // a tab is a blank either way.
    const int tabSize = 0;
    TLines l, r;
    // As the window reads: regular files only, opened without blocking, so
    // that a file swapped for a FIFO meanwhile cannot hold up the walk.
    l.Assign(ReadTextFile(left, tabSize, HashUnit::HashNormalized, TSourceKind::Window));
    r.Assign(ReadTextFile(right, tabSize, HashUnit::HashNormalized, TSourceKind::Window));
    CompareOps::TComparePass pass(l, r);
    pass.SetRule(rule);
    // A walk that is stopped ends the pass at its next step (its result is
    // then not used).
    if (stop)
        pass.SetYield([&pass, stop] {
            if (stop->load())
                pass.Cancel();
        });
    pass.Run();
    const TDiffStats &s = pass.LastStats();
    return s.adds + s.deletes + s.modifies == 0;
}

} // namespace

TStatus ComparePair(const QByteArray &left, const QByteArray &right, const TOptions &options, QString *reason)
{
    bool sameBytes = false;
    {
        // Not following a link, nor waiting for a FIFO's writer: what was
        // listed as a file may have been replaced since.
        const TPerSide<QByteArray> paths{{left, right}};
        TPerSide<TFd> files;
        TPerSide<struct stat> st;
        for (TSide s : kSides) {
            files[s] = OpenForReading(paths[s].constData(), O_NOFOLLOW | O_NONBLOCK);
            if (!files[s].valid() || ::fstat(files[s].get(), &st[s]) != 0) {
                if (reason)
                    *reason = SystemReason(errno);
                return TStatus::Unreadable;
            }
            if (!S_ISREG(st[s].st_mode)) {
                // Replaced since it was listed; opening it did not block.
                if (reason)
                    *reason = QStringLiteral("%1 changed while it was compared: it is now a %2")
                                  .arg(QString::fromLocal8Bit(paths[s]),
                                       QString::fromLatin1(SpecialKindWords(st[s].st_mode & S_IFMT)));
                return TStatus::KindMismatch;
            }
        }
        if (st[TSide::Left].st_size == st[TSide::Right].st_size) {
            // One pair of buffers per pool thread, not one per file pair.
            constexpr size_t kChunk = 1 << 18;
            thread_local std::vector<char> x(kChunk), y(kChunk);
            sameBytes = true;
            // Reads one byte more than the size, so that a small file is
            // read and found complete in one call.
            const size_t want = size_t(std::min<qint64>(st[TSide::Left].st_size + 1, qint64(kChunk)));
            for (;;) {
                const ssize_t n = ReadFull(files[TSide::Left].get(), x.data(), want);
                const ssize_t m = ReadFull(files[TSide::Right].get(), y.data(), want);
                if (n < 0 || m < 0) {
                    if (reason)
                        *reason = SystemReason(errno);
                    return TStatus::Unreadable;
                }
                if (n != m || std::memcmp(x.data(), y.data(), size_t(n)) != 0) {
                    sameBytes = false;
                    break;
                }
                if (options.stop && options.stop->load())
                    return TStatus::Same;  // not used: the walk was stopped
                if (size_t(n) < want)
                    break;
            }
        }
    }
    if (sameBytes)
        return TStatus::Same;
    if (!looksLikeText(left) || !looksLikeText(right))
        return TStatus::DiffersBinary;
    if (options.exact)
        return TStatus::Differs;
    try {
        return equalByLines(left, right, options.rule, options.stop) ? TStatus::EqualByRule : TStatus::Differs;
    } catch (const std::exception &e) {
        if (reason)
            *reason = QString::fromUtf8(e.what());
        return TStatus::Unreadable;
    }
}

namespace {

// Two special files are the same when they stand for the same device, as
// diff has it: FIFOs and sockets are never compared.
bool sameSpecial(const TEntrySide &a, const TEntrySide &b)
{
    return a.type == b.type && (a.type == S_IFCHR || a.type == S_IFBLK) && a.device == b.device;
}

// The status of an entry from its two sides alone: everything but the
// comparison of two files, which is left as Same.
void classify(TEntry &e)
{
    const TKind l = e.sides[TSide::Left].kind, r = e.sides[TSide::Right].kind;
    if (!e.sides[TSide::Left].error.isEmpty() || !e.sides[TSide::Right].error.isEmpty()) {
        e.status = TStatus::Unreadable;
        e.reason = e.sides[TSide::Left].error.isEmpty() ? e.sides[TSide::Right].error : e.sides[TSide::Left].error;
    } else if (r == TKind::None)
        e.status = TStatus::OnlyLeft;
    else if (l == TKind::None)
        e.status = TStatus::OnlyRight;
    else if (l != r)
        e.status = TStatus::KindMismatch;
    else if (l == TKind::Link)
        e.status = e.sides[TSide::Left].linkTarget == e.sides[TSide::Right].linkTarget ? TStatus::Same : TStatus::Differs;
    else if (l == TKind::Special)
        e.status = sameSpecial(e.sides[TSide::Left], e.sides[TSide::Right]) ? TStatus::Same : TStatus::KindMismatch;
    else
        e.status = TStatus::Same;
}

bool needsComparing(const TEntry &e)
{
    return e.status == TStatus::Same && e.sides[TSide::Left].kind == TKind::File;
}

bool ignored(const QList<QByteArray> &patterns, const QByteArray &name)
{
    for (const QByteArray &p : patterns)
        if (::fnmatch(p.constData(), name.constData(), FNM_PERIOD) == 0)
            return true;
    return false;
}

} // namespace

TEntry CompareEntry(const QByteArray &left, const QByteArray &right, const QByteArray &path, const TOptions &options)
{
    TEntry e;
    e.path = path;
    e.depth = int(path.count('/'));
    e.sides = {DescribeSide(join(left, path)), DescribeSide(join(right, path))};
    classify(e);
    if (needsComparing(e))
        e.status = ComparePair(join(left, path), join(right, path), options, &e.reason);
    return e;
}

std::vector<TEntry> CompareTrees(const QByteArray &left, const QByteArray &right, const TOptions &options,
                                 const TProgress *progress)
{
    // A deque keeps the entries in place while it grows, so that the pool
    // compares file pairs while the listing goes on.
    std::deque<TEntry> entries;
    QThreadPool pool;
    const TPerSide<QByteArray> roots{{left, right}};
    auto stopped = [&] { return options.stop && options.stop->load(); };

    // Entries listed but not yet told of, and the pairs among them that wait
    // to be compared: a pair is compared only once it was told of, so that
    // its result never overtakes its listing.
    size_t told = 0;
    std::vector<size_t> toCompare;
    auto flush = [&] {
        if (progress && progress->listed && told < entries.size())
            progress->listed(qsizetype(told), std::vector<TEntry>(entries.begin() + qsizetype(told), entries.end()));
        told = entries.size();
        for (const size_t at : toCompare) {
            TEntry *pair = &entries[at];
            pool.start([&, pair, at] {
                if (stopped())
                    return;
                QString reason;
                const TStatus status = ComparePair(join(left, pair->path), join(right, pair->path), options, &reason);
                if (stopped())
                    return;  // the comparison may have ended early: the pair stays pending
                pair->status = status;
                pair->reason = reason;
                pair->pending = false;
                if (progress && progress->settled)
                    progress->settled(qsizetype(at), status, reason);
            });
        }
        toCompare.clear();
    };

    // Depth first; the entries of a folder follow the folder's own entry.
    // parent: the index of the folder's own entry, -1 for the roots.
    auto walk = [&](auto &&self, const QByteArray &rel, int depth, qsizetype parent) -> void {
        TPerSide<QList<QByteArray>> names;
        for (TSide s : kSides) {
            QString error;
            names[s] = listNames(join(roots[s], rel), parent < 0, &error);
            // A root that cannot be read would make every entry of the other
            // side look as if it were on that side only.
            if (!error.isEmpty() && parent < 0)
                throw EParlune(QStringLiteral("Cannot read the folder %1: %2")
                                   .arg(QString::fromLocal8Bit(roots[s]), error));
            if (!error.isEmpty()) {
                entries[size_t(parent)].status = TStatus::Unreadable;
                entries[size_t(parent)].reason = error;
                if (progress && progress->settled)
                    progress->settled(parent, TStatus::Unreadable, error);
                return;
            }
        }
        QList<QByteArray> all = names[TSide::Left] + names[TSide::Right];
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (const QByteArray &name : all) {
            if (stopped())
                break;
            if (ignored(options.ignore, name))
                continue;
            TEntry e;
            e.path = rel.isEmpty() ? name : rel + '/' + name;
            e.depth = depth;
            for (TSide s : kSides)
                e.sides[s] = DescribeSide(join(roots[s], e.path));
            classify(e);
            const bool descend = e.sides[TSide::Left].kind == TKind::Folder && e.sides[TSide::Right].kind == TKind::Folder;
            e.pending = needsComparing(e);
            if (e.pending)
                toCompare.push_back(entries.size());
            entries.push_back(std::move(e));
            if (descend) {
                flush();  // the folder's entry is told of before its contents
                const qsizetype at = qsizetype(entries.size()) - 1;
                self(self, QByteArray(entries.back().path), depth + 1, at);  // a copy: entries grows meanwhile
            }
        }
        flush();
    };
    walk(walk, QByteArray(), 0, -1);

    pool.waitForDone();
    return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

namespace {
const char *kindWords(const TEntrySide &s)
{
    switch (s.kind) {
    case TKind::File: return s.size == 0 ? "regular empty file" : "regular file";
    case TKind::Folder: return "directory";
    case TKind::Link: return "symbolic link";
    default: return SpecialKindWords(s.type);
    }
}

// The folder part and the name of a relative path.
std::pair<QByteArray, QByteArray> splitPath(const QByteArray &root, const QByteArray &rel)
{
    const qsizetype slash = rel.lastIndexOf('/');
    if (slash < 0)
        return {root, rel};
    return {join(root, rel.left(slash)), rel.mid(slash + 1)};
}
} // namespace

QByteArray RecursiveReport(const QByteArray &left, const QByteArray &right, const std::vector<TEntry> &entries,
                           QByteArray *complaints)
{
    QByteArray out;
    for (const TEntry &e : entries) {
        const QByteArray a = join(left, e.path), b = join(right, e.path);
        switch (e.status) {
        case TStatus::Same:
        case TStatus::EqualByRule:
            break;
        case TStatus::Differs:
        case TStatus::DiffersBinary:
            if (e.sides[TSide::Left].kind == TKind::Link)
                out += "Symbolic links " + a + " and " + b + " differ\n";
            else
                out += "Files " + a + " and " + b + " differ\n";
            break;
        case TStatus::OnlyLeft:
        case TStatus::OnlyRight: {
            const auto [folder, name] = splitPath(e.status == TStatus::OnlyLeft ? left : right, e.path);
            out += "Only in " + folder + ": " + name + '\n';
            break;
        }
        case TStatus::KindMismatch:
            // A file replaced while it was compared is named as it is now.
            if (!e.reason.isEmpty())
                out += "File " + e.reason.toLocal8Bit() + '\n';
            else
                out += "File " + a + " is a " + kindWords(e.sides[TSide::Left]) + " while file " + b + " is a "
                       + kindWords(e.sides[TSide::Right]) + '\n';
            break;
        case TStatus::Unreadable:
            *complaints += "Cannot compare " + a + " and " + b + ": " + e.reason.toLocal8Bit() + '\n';
            break;
        }
    }
    return out;
}

} // namespace Folders
