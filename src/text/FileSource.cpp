#include "text/FileSource.h"

#include "base/Posix.h"
#include "text/Errors.h"
#include "text/MappedFile.h"
#include "text/TextStore.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuseOpen(const QByteArray &nativePath, const QString &reason)
{
    throw EParlune(QStringLiteral("Cannot open file \"%1\": %2").arg(ShownPath(nativePath), reason));
}

[[noreturn]] void refuseNotAFile(const QByteArray &nativePath, const QString &reason)
{
    throw ENotAFile(QStringLiteral("Cannot open file \"%1\": %2").arg(ShownPath(nativePath), reason));
}

[[noreturn]] void refuse(const QByteArray &nativePath, const QString &reason)
{
    throw EParlune(QStringLiteral("Cannot read file \"%1\": %2").arg(ShownPath(nativePath), reason));
}

bool isDevNull(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

// Watches the bytes as they arrive and refuses a source that has passed the
// line model's limits. Every line break ends a line (CR LF counts once). A
// line's length in characters is at most its length in bytes (UTF-16: half
// of it), and at least a third of it in UTF-8, so a run of bytes without a
// break is refused once even its smallest possible length is too long; the
// decoder checks the exact length afterwards.
class TLimitScanner
{
public:
    // Whether data may have passed the limits: no source of fewer units
    // than they allow can (every line takes at least one unit), so only
    // larger or growing sources are watched. A UTF-16 source's units take
    // two bytes each; scanning them is slow.
    static bool MayPass(const QByteArray &data)
    {
        constexpr qint64 kSafeUnits = std::min(kMaxLineCount, kMaxLineLength);
        constexpr qint64 kMark = 2;  // a UTF-16 byte-order mark
        return data.size() > (hasUtf16Mark(data) ? kMark + 2 * kSafeUnits : kSafeUnits);
    }

    // Scans bytes [fScanned, data.size()); at the end also a short tail.
    void scan(const QByteArray &data, bool atEnd)
    {
        const qsizetype n = data.size();
        if (!fDecided) {
            if (n < 3 && !atEnd)
                return;  // the byte-order mark decides how breaks look
            fUtf16 = hasUtf16Mark(data);
            fBigEndian = fUtf16 && uchar(data[0]) == 0xFE;
            fScanned = fUtf16 ? 2 : 0;
            fDecided = true;
        }
        if (fUtf16)
            scanUnits(data);
        else
            scanBytes(data.constData() + fScanned, size_t(n - fScanned));
        fScanned = fUtf16 ? fScanned : n;
    }

    static bool hasUtf16Mark(const QByteArray &data)
    {
        const auto *u = reinterpret_cast<const uchar *>(data.constData());
        return data.size() >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF));
    }

private:
    void lineBreak()
    {
        if (++fBreaks > kMaxLineCount)
            checkLineCount(fBreaks + 1);
        fRun = 0;
    }
    void extend(qint64 bytes)
    {
        fRun += bytes;
        const qint64 perChar = fUtf16 ? 2 : 3;
        if (fRun > kMaxLineLength * perChar)
            checkLineLength(qsizetype(fRun / perChar));
    }

    void scanBytes(const char *p, size_t n)
    {
        if (!std::memchr(p, '\r', n) && !fPendingCR) {
            // The usual case, LF only: step from break to break.
            const char *end = p + n;
            while (p < end) {
                const void *hit = std::memchr(p, '\n', size_t(end - p));
                if (!hit) {
                    extend(end - p);
                    return;
                }
                extend(static_cast<const char *>(hit) - p);
                lineBreak();
                p = static_cast<const char *>(hit) + 1;
            }
            return;
        }
        for (size_t i = 0; i < n; ++i)
            unit(uchar(p[i]), 1);
    }

    void scanUnits(const QByteArray &data)
    {
        const auto *u = reinterpret_cast<const uchar *>(data.constData());
        qsizetype i = fScanned;
        for (; i + 1 < data.size(); i += 2)
            unit(fBigEndian ? (u[i] << 8 | u[i + 1]) : (u[i] | u[i + 1] << 8), 2);
        fScanned = i;
    }

    void unit(unsigned c, int bytes)
    {
        if (c == '\n') {
            if (fPendingCR)
                fPendingCR = false;  // the LF of a CR LF: the CR ended the line
            else
                lineBreak();
        } else if (c == '\r') {
            lineBreak();
            fPendingCR = true;
        } else {
            fPendingCR = false;
            extend(bytes);
        }
    }

    bool fDecided = false;
    bool fUtf16 = false;
    bool fBigEndian = false;
    bool fPendingCR = false;
    qsizetype fScanned = 0;
    qint64 fBreaks = 0;
    qint64 fRun = 0;
};

qint64 gByteLimit = 0;

[[noreturn]] void refuseSize(const QByteArray &nativePath, qint64 limit)
{
    refuse(nativePath, QStringLiteral("it holds more than %1 bytes, the most one text may take here (a quarter of "
                                      "this machine's memory)")
                           .arg(FormatCount(limit)));
}

void readAll(int fd, const QByteArray &nativePath, qint64 sizeHint, QByteArray &out)
{
    const qint64 byteLimit = SourceByteLimit();
    constexpr qint64 kStreamChunk = 1 << 20;
    constexpr qint64 kTail = 1 << 16;  // what a regular file is asked for past its size
    // A regular file is read in pieces into a small buffer that stays in
    // the cache, and copied from there into its fresh pages: a page that
    // the system's read writes first is as slow again at this program's
    // first touch, so the copy makes each page slow once, not twice.
    constexpr qint64 kPiece = 256 << 10;
    std::unique_ptr<char[]> piece;
    TLimitScanner limits;
    if (sizeHint > 0) {
        out.reserve(sizeHint + kTail);
        PrefaultForWrite(out.data(), size_t(sizeHint));
        piece.reset(new char[kPiece]);
    }
    for (;;) {
        const qint64 want = out.size() < sizeHint ? std::min(sizeHint - out.size(), kPiece)
                            : sizeHint > 0        ? kTail
                                                  : kStreamChunk;
        const qsizetype at = out.size();
        out.resize(at + want);
        char *to = piece ? piece.get() : out.data() + at;
        ssize_t got;
        do
            got = ::read(fd, to, size_t(want));
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int error = errno;
            out.clear();
            refuse(nativePath, SystemReason(error));
        }
        if (piece && got > 0)
            std::memcpy(out.data() + at, to, size_t(got));
        out.resize(at + got);
        if (out.size() > byteLimit) {
            out.clear();
            refuseSize(nativePath, byteLimit);
        }
        if (TLimitScanner::MayPass(out)) {
            try {
                limits.scan(out, got == 0);
            } catch (const ETooLarge &e) {
                out.clear();
                refuse(nativePath, e.message());
            }
        }
        if (got == 0)
            return;
    }
}

// Whether bytes are UTF-16 that decoding copies to put right: units in
// the other byte order than this machine's, or a dangling last byte.
bool utf16Copied(const QByteArray &bytes)
{
    if (!TLimitScanner::hasUtf16Mark(bytes))
        return false;
    const bool little = uchar(bytes[0]) == 0xFF;
    return little != (QSysInfo::ByteOrder == QSysInfo::LittleEndian) || bytes.size() % 2 != 0;
}

// Refuses bytes read whole that have passed the line model's limits.
void checkLimits(const QByteArray &nativePath, const QByteArray &bytes)
{
    if (!TLimitScanner::MayPass(bytes))
        return;
    try {
        TLimitScanner limits;
        limits.scan(bytes, true);
    } catch (const ETooLarge &e) {
        refuse(nativePath, e.message());
    }
}

} // namespace

qint64 SourceByteLimit()
{
    return gByteLimit > 0 ? gByteLimit : qint64(MachineSourceByteLimit());
}

void SetSourceByteLimit(qint64 bytes)
{
    gByteLimit = std::max<qint64>(bytes, 0);
}

QString ShownPath(const QByteArray &nativePath)
{
    return QFile::decodeName(nativePath);
}

QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool IsExistingNonRegular(const QByteArray &nativePath)
{
    struct stat st;
    return ::stat(nativePath.constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

TSourceBytes ReadSourceBytes(const QByteArray &nativePath, TSourceKind kind)
{
    if (nativePath.isEmpty())
        throw EParlune(QStringLiteral("Cannot open file \"\": no file name was given"));
    // O_NONBLOCK keeps the window from waiting in open() for a FIFO's
    // writer; whatever was opened is checked by its descriptor, so the
    // check and the read see the same file.
    const TFd file = OpenForReading(nativePath.constData(), kind == TSourceKind::Window ? O_NONBLOCK : 0);
    if (!file.valid()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            refuseNotAFile(nativePath, SystemReason(error));
        refuseOpen(nativePath, SystemReason(error));
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        refuseOpen(nativePath, SystemReason(errno));

    TSourceBytes source;
    QByteArray &bytes = source.bytes;
    if (S_ISDIR(st.st_mode))
        refuseNotAFile(nativePath, QStringLiteral("it is a folder, not a file"));
    if (isDevNull(st))
        return source;
    // Memory running out while reading ends the read with the file's name.
    const auto readGuarded = [&](qint64 sizeHint) {
        try {
            readAll(file.get(), nativePath, sizeHint, bytes);
        } catch (const std::bad_alloc &) {
            bytes = QByteArray();
            refuse(nativePath, QStringLiteral("there is not enough memory to read it"));
        }
    };
    if (S_ISREG(st.st_mode)) {
        if (qint64(st.st_size) > SourceByteLimit())
            refuseSize(nativePath, SourceByteLimit());
        if (kind == TSourceKind::Mapped) {
            TSourceBytes mapped = MapRegularFile(file.get(), nativePath, qint64(st.st_size));
            // UTF-16 units that decoding must put right (big-endian ones
            // here, a dangling byte) are copied: such a file is read.
            if (mapped.owner && !utf16Copied(mapped.bytes)) {
                checkLimits(nativePath, mapped.bytes);
                return mapped;
            }
        }
        if (kind == TSourceKind::Window)
            ::fcntl(file.get(), F_SETFL, O_RDONLY);  // back to ordinary reads
        readGuarded(qint64(st.st_size));
        return source;
    }
    if (kind != TSourceKind::Window && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        readGuarded(0);
        return source;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        refuseNotAFile(nativePath, QStringLiteral("it is a pipe (FIFO), not a regular file"));
    refuseNotAFile(nativePath, QStringLiteral("it is a device, not a regular file"));
}
