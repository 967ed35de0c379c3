#include "text/TextFile.h"

#include "text/Errors.h"
#include "text/FileSource.h"
#include "text/FileWrite.h"
#include "text/LineScan.h"
#include "base/TwoThreads.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <type_traits>

QString LineBreakName(TLineBreak b)
{
    switch (b) {
    case TLineBreak::Lf: return QStringLiteral("LF");
    case TLineBreak::CrLf: return QStringLiteral("CR LF");
    case TLineBreak::Cr: return QStringLiteral("CR");
    }
    return {};
}

QString EncodingName(TTextEncoding e)
{
    switch (e) {
    case TTextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TTextEncoding::Latin1: return QStringLiteral("Latin-1");
    case TTextEncoding::Utf8Bom: return QStringLiteral("UTF-8 with BOM");
    case TTextEncoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case TTextEncoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    }
    return {};
}

namespace {

// A line's bytes as UTF-8, each byte that belongs to no valid sequence read
// as an escaped byte (see kEscapedByteBase), so that an edited line is
// saved with it. A byte-order mark inside a line is a character like any
// other.
QString decodeUtf8Line(const char *s, size_t len)
{
    if (QByteArrayView(s, qsizetype(len)).isValidUtf8()) {
        // Qt's decoder, a byte-order mark at the start being a character.
        return Utf8Text(QByteArrayView(s, qsizetype(len)));
    }
    // At most one unit per byte: a four-byte character makes two.
    QString text(qsizetype(len), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    size_t o = 0;
    const auto *p = reinterpret_cast<const uchar *>(s);
    size_t i = 0;
    while (i < len) {
        const uchar b = p[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        // The sequence's length and the range of its second byte, which
        // rules out overlong forms, surrogates and code points past U+10FFFF.
        size_t n = 0;
        char32_t cp = 0;
        uchar low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            cp = b & 0x0F;
            low = b == 0xE0 ? 0xA0 : low;
            high = b == 0xED ? 0x9F : high;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            cp = b & 0x07;
            low = b == 0xF0 ? 0x90 : low;
            high = b == 0xF4 ? 0x8F : high;
        }
        bool valid = n > 0 && i + n <= len && p[i + 1] >= low && p[i + 1] <= high;
        for (size_t k = 2; valid && k < n; ++k)
            valid = (p[i + k] & 0xC0) == 0x80;
        if (!valid) {
            out[o++] = char16_t(kEscapedByteBase + b);
            ++i;
            continue;
        }
        for (size_t k = 1; k < n; ++k)
            cp = cp << 6 | (p[i + k] & 0x3F);
        if (cp >= 0x10000) {
            out[o++] = QChar::highSurrogate(cp);
            out[o++] = QChar::lowSurrogate(cp);
        } else {
            out[o++] = char16_t(cp);
        }
        i += n;
    }
    text.resize(qsizetype(o));
    return text;
}

// Calls line(begin, end) for every line of units [p, p + n), cutting at
// CR LF, lone CR and lone LF; a break at the very end starts no line.
template <typename Unit, typename Fn>
void splitLines(const Unit *p, size_t n, Fn &&line)
{
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const Unit c = p[i];
        if (c != Unit('\n') && c != Unit('\r'))
            continue;
        line(start, i);
        if (c == Unit('\r') && i + 1 < n && p[i + 1] == Unit('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        line(start, n);
}

// Whether units [p, p + n) hold a CR.
inline bool holdsCr(const char *p, size_t n)
{
    return std::memchr(p, '\r', n) != nullptr;
}

inline bool holdsCr(const char16_t *p, size_t n)
{
    return std::find(p, p + n, u'\r') != p + n;
}

// Calls line(begin, end, kinds) for the lines of [p, p + n) that
// splitLines finds, with the kinds of their units, found in one pass with
// the LFs; stops once line returns false.
template <typename Unit, typename Fn>
void forEachLine(const Unit *p, size_t n, Fn &&line)
{
    // Lines end at LF or at a CR inside the piece an LF ends.
    LineScan::ForEachLfLine(p, n, [&](size_t start, size_t end, const TByteKinds &f) {
        if (!f.crs)
            return line(start, end, f);
        // The usual CR: the one of a CR LF break, the line's only CR.
        if (p[end - 1] == Unit('\r') && !holdsCr(p + start, end - 1 - start))
            return line(start, end - 1, f);
        const size_t pieceEnd = end < n ? end + 1 : end;  // include the LF
        bool go = true;
        splitLines(p + start, pieceEnd - start, [&](size_t b, size_t e) {
            if (go)
                go = line(start + b, start + e, TByteKinds::Of(p + start + b, e - b));
        });
        return go;
    });
}

// The line break of the first break in units [p, p + n), and whether the
// last unit ends a line. Bytes are searched with memchr: a file of one
// long line is read to its end here.
template <typename Unit>
void findBreaks(const Unit *p, size_t n, TLoadedText &out)
{
    out.lineBreak = TLineBreak::Lf;
    out.finalBreak = n > 0 && (p[n - 1] == Unit('\n') || p[n - 1] == Unit('\r'));
    size_t cr = n;
    if constexpr (sizeof(Unit) == 1) {
        const void *lf = std::memchr(p, '\n', n);
        const size_t beforeLf = lf ? size_t(static_cast<const Unit *>(lf) - p) : n;
        if (const void *hit = std::memchr(p, '\r', beforeLf))
            cr = size_t(static_cast<const Unit *>(hit) - p);
    } else {
        const Unit *hit = std::find_if(p, p + n, [](Unit c) { return c == Unit('\n') || c == Unit('\r'); });
        if (hit != p + n && *hit == Unit('\r'))
            cr = size_t(hit - p);
    }
    if (cr < n)
        out.lineBreak = cr + 1 < n && p[cr + 1] == Unit('\n') ? TLineBreak::CrLf : TLineBreak::Cr;
}

// The numbers of LF and of CR units in [p, p + n). Every LF ends a line, and
// there are at most lf + cr + 1 lines. Counted in runs of 255 units into
// counters as narrow as a unit, a loop without branches that the compiler
// vectorises without widening every unit.
struct TBreakCount
{
    size_t lf = 0;
    size_t cr = 0;
    size_t crLf = 0;  // CRs followed by an LF

    TBreakCount &operator+=(const TBreakCount &o)
    {
        lf += o.lf;
        cr += o.cr;
        crLf += o.crLf;
        return *this;
    }
    // Whether every break is of one kind: LF, CR LF or CR.
    bool oneKind() const { return cr == 0 || lf == 0 || (crLf == cr && crLf == lf); }
};

template <typename Unit>
TBreakCount breaksIn(const Unit *p, size_t n)
{
    using TCounter = std::conditional_t<sizeof(Unit) == 1, uint8_t, uint16_t>;
    constexpr size_t kRun = 255;
    TBreakCount count;
    if (n == 0)
        return count;
    // Unit i with the one after it, the last unit alone.
    for (size_t from = 0; from + 1 < n; from += kRun) {
        const size_t to = std::min(n - 1, from + kRun);
        TCounter lf = 0, cr = 0, crLf = 0;
        for (size_t i = from; i < to; ++i) {
            const bool isCr = p[i] == Unit('\r');
            lf += TCounter(p[i] == Unit('\n'));
            cr += TCounter(isCr);
            crLf += TCounter(isCr & (p[i + 1] == Unit('\n')));
        }
        count.lf += lf;
        count.cr += cr;
        count.crLf += crLf;
    }
    count.lf += p[n - 1] == Unit('\n');
    count.cr += p[n - 1] == Unit('\r');
    return count;
}

// Each line's break for a text whose breaks are of more than one kind, as
// splitLines cuts the lines (a last line without a break takes kTextBreak).
// Empty when the count of lines found is not `lines`.
template <typename Unit>
std::vector<TBreakCode> breakCodes(const Unit *p, size_t n, TLineBreak first, size_t lines)
{
    std::vector<TBreakCode> codes;
    codes.reserve(lines);
    for (size_t i = 0; i < n; ++i) {
        const Unit c = p[i];
        if (c != Unit('\n') && c != Unit('\r'))
            continue;
        TLineBreak kind = TLineBreak::Lf;
        if (c == Unit('\r')) {
            kind = i + 1 < n && p[i + 1] == Unit('\n') ? TLineBreak::CrLf : TLineBreak::Cr;
            i += kind == TLineBreak::CrLf;
        }
        codes.push_back(kind == first ? kTextBreak : BreakCode(kind));
    }
    if (codes.size() + 1 == lines)
        codes.push_back(kTextBreak);
    if (codes.size() != lines)
        codes.clear();
    return codes;
}

// Reserves room for every line the counted breaks allow, and puts in place
// the room the LFs alone call for: that much is filled, whatever the
// breaks, while a CR LF file would fill only half of the rest.
void reserveLines(std::vector<TLineRec> &lines, const TBreakCount &breaks)
{
    const size_t first = lines.size();
    lines.reserve(first + breaks.lf + breaks.cr + 1);
    PrefaultForWrite(lines.data() + first, (breaks.lf + 1) * sizeof(TLineRec));
}

enum class TByteMode { Latin1, Utf8, Utf8Checked };

void addLine(TLoadedText &out, TLineRec r, TLineHasher hasher)
{
    if (out.lines.size() >= size_t(kMaxLineCount))
        checkLineCount(qsizetype(out.lines.size()) + 1);
    if (hasher) {
        r.hash = hasher(r);
        r.hashed = 1;
    }
    out.lines.push_back(r);
}

// The hashes of recently seen lines, by their bytes. Texts often repeat
// lines (empty ones, closing braces, or a text made of a few lines over and
// over); a line whose bytes equal one kept here takes its hash without being
// hashed again. Equal bytes make the same record, so the same hash. The
// bytes must outlive the memo.
class THashMemo
{
public:
    // The bytes of the equal line seen before, and their hash; null when
    // there is none in the memo.
    const char *find(const char *s, size_t n, uint32_t &hash) const
    {
        const TEntry &e = fEntries[slot(s, n)];
        if (e.n != n || !e.p || std::memcmp(e.p, s, n) != 0)
            return nullptr;
        hash = e.hash;
        return e.p;
    }
    void remember(const char *s, size_t n, uint32_t hash) { fEntries[slot(s, n)] = TEntry{s, n, hash}; }

private:
    static constexpr size_t kSlots = 64;
    static size_t slot(const char *s, size_t n)
    {
        const uint32_t mixed = uint32_t(n) * 0x9E3779B1u ^ (n ? uchar(s[0]) * 0x85EBCA6Bu ^ uchar(s[n - 1]) * 0xC2B2AE35u : 0);
        return (mixed >> 26) & (kSlots - 1);
    }
    struct TEntry
    {
        const char *p = nullptr;
        size_t n = 0;
        uint32_t hash = 0;
    };
    std::array<TEntry, kSlots> fEntries{};
};

// The lines of one stretch of a byte-oriented file, which starts a line and
// ends one (or the file): a text of their own, with raw entries numbered
// from the stretch's first line.
struct TBytePart
{
    TLoadedText text;
    bool bytesUsed = false;  // some line points into the stretch's bytes
};

// A decoded line with tabs (a UTF-16 line, or one with bytes UTF-8 could
// not decode) keeps them as a line of a UTF-8 file does, so that a
// comparison where blanks count sees them; with another tab width it is
// stored expanded.
TLineRec tabbedLine(QStringView piece, int tabSize, TTextArena &arena, TKeepAlive &keep)
{
    if (tabSize == kKeptTabWidth)
        return arena.storeKeepingTabs(piece, keep);
    return arena.store(ExpandTabs(piece, tabSize), keep);
}

// Splits [base, base + n) into part, whose lists have room for its lines
// already. Plain ASCII lines and (in the UTF-8 modes) valid UTF-8 lines
// without tabs are used in place, the rest is decoded into the arena. In
// Utf8Checked mode a line that is not valid UTF-8 sets stop; the split ends
// early once stop is set, here or by the other stretch. Only lines with
// non-ASCII bytes are checked.
void splitByteRange(const char *base, size_t n, TByteMode mode, int tabSize, TLineHasher hasher, TBytePart &part,
                    std::atomic<bool> &stop)
{
    const bool utf8 = mode != TByteMode::Latin1;
    TLoadedText &out = part.text;
    TTextArena arena(256 * 1024, TTextArena::TFill::AtOnce);
    THashMemo memo;
    // Kept here and stored once at the end: the other stretch's thread
    // writes next to part on every line.
    bool bytesUsed = false;

    auto line = [&](size_t b, size_t e, const TByteKinds &f) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const char *s = base + b;
        const size_t len = e - b;
        const qsizetype units = f.high && utf8 ? Utf8Units(s, len, n - b) : qsizetype(len);
        if (units < 0 && mode == TByteMode::Utf8Checked) {
            stop.store(true, std::memory_order_relaxed);
            return;
        }
        // With a tab size of 0 tabs are kept, so a line with tabs is its
        // bytes too; with the width a kept tab stands for, its bytes are
        // read with the tabs expanded, and the raw entry saves them.
        const bool keepTabs = f.tabs && tabSize == kKeptTabWidth;
        if ((!f.tabs || tabSize <= 0 || keepTabs) && units >= 0) {
            const qsizetype length =
                keepTabs ? units + qsizetype(countTabs(s, len)) * (kKeptTabWidth - 1) : units;
            checkLineLength(length);
            if (keepTabs)
                out.raw.push_back(TRawLine{int32_t(out.lines.size()), uint32_t(len), s});
            TLineRec r;
            r.data = s;
            r.length = uint32_t(length);
            r.utf8 = f.high && utf8;
            r.tabs = keepTabs;
            if (hasher) {
                // A repeated line points at the bytes of its first copy:
                // the same record then, which compares equal at a glance.
                if (const char *same = memo.find(s, len, r.hash)) {
                    r.data = same;
                } else {
                    r.hash = hasher(r);
                    memo.remember(s, len, r.hash);
                }
                r.hashed = 1;
            }
            addLine(out, r, nullptr);
            bytesUsed = true;
            return;
        }
        // The stored text differs from the bytes: keep where the bytes are,
        // so that an unedited line is saved as it was read.
        out.raw.push_back(TRawLine{int32_t(out.lines.size()), uint32_t(len), s});
        if (units >= 0) {
            // Tabs in bytes that are read as they are: expanded on the copy,
            // without decoding (code indented with tabs has many such lines).
            addLine(out, arena.storeExpandingTabs(s, len, size_t(units), f.high && utf8, tabSize, out.keep), hasher);
            return;
        }
        const QString text = decodeUtf8Line(s, len);
        addLine(out, f.tabs ? tabbedLine(text, tabSize, arena, out.keep) : arena.store(text, out.keep), hasher);
    };

    try {
        forEachLine(base, n, [&](size_t start, size_t end, const TByteKinds &f) {
            line(start, end, f);
            return !stop.load(std::memory_order_relaxed);
        });
    } catch (...) {
        // A line too long, or no memory: the whole load fails, so the other
        // stretch need not go on.
        stop = true;
        throw;
    }
    part.bytesUsed = bytesUsed;
}

// The texts being loaded now. A large text is split in two stretches only
// when it is the only one: it then takes both cores even when the other
// file is small or already loaded, while two files loaded at once have a
// core each already, and the joining of the stretches would only add to
// their time.
std::atomic<int> gLoadsInFlight{0};

// Counts a load in gLoadsInFlight while it lives.
class TLoadInFlight
{
public:
    TLoadInFlight() { gLoadsInFlight.fetch_add(1, std::memory_order_relaxed); }
    ~TLoadInFlight() { gLoadsInFlight.fetch_sub(1, std::memory_order_relaxed); }
    TLoadInFlight(const TLoadInFlight &) = delete;
    TLoadInFlight &operator=(const TLoadInFlight &) = delete;
};

// Where the second stretch of [base, base + n) starts: after the first LF
// from the middle on, so that both stretches hold whole lines (a CR LF
// break stays in the first); n when the text is not split.
size_t secondPartStart(const char *base, size_t n)
{
    if (n < size_t(kTwoStretchesFrom) || gLoadsInFlight.load(std::memory_order_relaxed) > 1)
        return n;
    const void *lf = std::memchr(base + n / 2, '\n', n - n / 2);
    return lf ? size_t(static_cast<const char *>(lf) - base) + 1 : n;
}

// Room for the lines the counted breaks allow, in the lists of part: a
// guess from the size would either grow the lists (copying them) for short
// lines or leave much of them unused. Only what is used of the raw list is
// ever touched, and a file indented with tabs has a raw entry for half its
// lines.
void reservePart(TBytePart &part, const TBreakCount &breaks)
{
    reserveLines(part.text.lines, breaks);
    part.text.raw.reserve(breaks.lf + breaks.cr + 1);
}

// Byte-oriented files (UTF-8, Latin-1), split as splitByteRange says; a
// large one in two stretches at once. In Utf8Checked mode false comes back
// when a line is not valid UTF-8 (the file is then read as Latin-1).
bool splitBytes(const QByteArray &bytes, const std::shared_ptr<const void> &owner, qsizetype from, TByteMode mode,
                int tabSize, TLineHasher hasher, TLoadedText &out)
{
    const char *base = bytes.constData() + from;
    const size_t n = size_t(bytes.size() - from);
    const size_t mid = secondPartStart(base, n);
    std::atomic<bool> stop{false};
    TBytePart first, second;
    first.text.lines = std::move(out.lines);  // room from an earlier try, if any
    first.text.lines.clear();
    // The second stretch's lines join the first's, so the first's room is
    // the whole text's.
    TBreakCount breaks = breaksIn(base, mid);
    const TBreakCount secondBreaks = breaksIn(base + mid, n - mid);
    breaks += secondBreaks;
    reservePart(first, breaks);
    if (mid < n) {
        try {
            RunOnTwoThreads(
                [&] {
                    reservePart(second, secondBreaks);
                    splitByteRange(base + mid, n - mid, mode, tabSize, hasher, second, stop);
                },
                [&] { splitByteRange(base, mid, mode, tabSize, hasher, first, stop); });
        } catch (const std::system_error &) {
            // No second thread to be had: one splits it all.
            first.text.lines.clear();
            first.text.raw.clear();
            first.text.keep.clear();
            first.bytesUsed = false;
            second = TBytePart{};
            stop = false;
            splitByteRange(base, n, mode, tabSize, hasher, first, stop);
        }
    } else {
        splitByteRange(base, n, mode, tabSize, hasher, first, stop);
    }
    out.lines = std::move(first.text.lines);
    if (stop)
        return false;

    // The second stretch's lines follow the first's.
    const size_t offset = out.lines.size();
    if (!second.text.lines.empty()) {
        checkLineCount(qsizetype(offset + second.text.lines.size()));
        out.lines.insert(out.lines.end(), second.text.lines.begin(), second.text.lines.end());
    }
    out.raw = std::move(first.text.raw);
    for (TRawLine raw : second.text.raw) {
        raw.line += int32_t(offset);
        out.raw.push_back(raw);
    }
    out.keep.adopt(first.text.keep);
    out.keep.adopt(second.text.keep);
    // What keeps the bytes: the array, unless they are another's (a
    // mapped file's).
    const std::shared_ptr<const void> block = owner ? owner : std::make_shared<const QByteArray>(bytes);
    if (first.bytesUsed || second.bytesUsed)
        out.keep.add(block);
    if (!out.raw.empty())
        out.rawBlock = block;
    findBreaks(base, n, out);
    if (!breaks.oneKind())
        out.breaks = breakCodes(base, n, out.lineBreak, out.lines.size());
    return true;
}

// UTF-16 lines are views into the file's own buffer, as plain ASCII lines
// of a byte file are: big-endian units are swapped in the buffer itself,
// and only lines with tabs are copied (expanded) into the arena. Units are
// kept as they are (a lone surrogate too), so a load and a save give the
// file back; a dangling last byte reads as U+FFFD.
void splitUtf16(QByteArray &bytes, const std::shared_ptr<const void> &owner, bool littleEndian, int tabSize,
                TLineHasher hasher, TLoadedText &out)
{
    // Aligned units in this machine's order are used where they are (in a
    // mapped file too); others are put right in a buffer of their own.
    const bool swap = littleEndian != (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    const bool inPlace = !swap && bytes.size() % 2 == 0
                      && reinterpret_cast<quintptr>(bytes.constData()) % alignof(char16_t) == 0;
    const char *p = bytes.constData();
    if (!inPlace) {
        if ((bytes.size() % 2) != 0) {
            out.danglingByte = bytes.back();
            bytes.chop(1);
            bytes.append(littleEndian ? "\xFD\xFF" : "\xFF\xFD", 2);
        }
        char *own = bytes.data();  // detaches: the units must be writable and aligned
        if (reinterpret_cast<quintptr>(own) % alignof(char16_t) != 0) {
            bytes = QByteArray(bytes.constData(), bytes.size());
            own = bytes.data();
        }
        if (swap)
            for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
                std::swap(own[i], own[i + 1]);
        p = own;
    }
    const size_t n = size_t(bytes.size() - 2) / 2;
    const auto *units = reinterpret_cast<const char16_t *>(p + 2);
    TTextArena arena(256 * 1024, TTextArena::TFill::AtOnce);
    bool blockUsed = false;
    const TBreakCount breaks = breaksIn(units, n);
    reserveLines(out.lines, breaks);
    forEachLine(units, n, [&](size_t b, size_t e, const TByteKinds &f) {
        const QStringView piece(units + b, qsizetype(e - b));
        if (tabSize > 0 && f.tabs) {
            out.raw.push_back(TRawLine{int32_t(out.lines.size()), uint32_t(e - b), units + b});
            addLine(out, tabbedLine(piece, tabSize, arena, out.keep), hasher);
            return true;
        }
        checkLineLength(piece.size());
        TLineRec r;
        r.data = piece.utf16();
        r.length = uint32_t(piece.size());
        r.wide = 1;
        addLine(out, r, hasher);
        blockUsed = true;
        return true;
    });
    // What keeps the units: the array (sharing its buffer), unless they are
    // another's.
    const std::shared_ptr<const void> block =
        inPlace && owner ? owner : std::make_shared<const QByteArray>(bytes);
    if (blockUsed)
        out.keep.add(block);
    if (!out.raw.empty())
        out.rawBlock = block;
    findBreaks(units, n, out);
    if (!breaks.oneKind())
        out.breaks = breakCodes(units, n, out.lineBreak, out.lines.size());
}

// The bytes may be another's (a mapped file's), kept by owner.
TLoadedText decode(QByteArray bytes, const std::shared_ptr<const void> &owner, int tabSize, TLineHasher hasher)
{
    TLoadedText out;
    const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        out.encoding = TTextEncoding::Utf8Bom;
        splitBytes(bytes, owner, 3, TByteMode::Utf8, tabSize, hasher, out);
    } else if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        out.encoding = TTextEncoding::Utf16LE;
        splitUtf16(bytes, owner, true, tabSize, hasher, out);
    } else if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) {
        out.encoding = TTextEncoding::Utf16BE;
        splitUtf16(bytes, owner, false, tabSize, hasher, out);
    } else {
        out.encoding = TTextEncoding::Utf8;
        if (!splitBytes(bytes, owner, 0, TByteMode::Utf8Checked, tabSize, hasher, out)) {
            // Read again as Latin-1, into the line list's memory, which is
            // already in place.
            std::vector<TLineRec> room = std::move(out.lines);
            room.clear();
            out = TLoadedText{};
            out.lines = std::move(room);
            out.encoding = TTextEncoding::Latin1;
            splitBytes(bytes, owner, 0, TByteMode::Latin1, tabSize, hasher, out);
        }
    }
    return out;
}

} // namespace

TLoadedText DecodeText(QByteArray bytes, int tabSize, TLineHasher hasher)
{
    const TLoadInFlight counted;
    return decode(std::move(bytes), nullptr, tabSize, hasher);
}

TLoadedText DecodeSource(const TSourceBytes &source, int tabSize, TLineHasher hasher)
{
    const TLoadInFlight counted;
    // A copy of the array: units put right for this machine go into a
    // buffer of their own, never into source's.
    return decode(source.bytes, source.owner, tabSize, hasher);
}

TLoadedText ReadTextFile(const QString &path, int tabSize, TLineHasher hasher, TSourceKind kind)
{
    return ReadTextFile(NativePath(path), tabSize, hasher, kind);
}

TLoadedText ReadTextFile(const QByteArray &nativePath, int tabSize, TLineHasher hasher, TSourceKind kind)
{
    const TLoadInFlight counted;
    try {
        TSourceBytes source = ReadSourceBytes(nativePath, kind);
        return decode(std::move(source.bytes), source.owner, tabSize, hasher);
    } catch (const ETooLarge &e) {
        throw EParlune(QStringLiteral("Cannot read file \"%1\": %2").arg(QFile::decodeName(nativePath), e.message()));
    } catch (const std::bad_alloc &) {
        throw EParlune(QStringLiteral("Cannot read file \"%1\": there is not enough memory for its lines")
                           .arg(QFile::decodeName(nativePath)));
    }
}

namespace {

// The system's reason for the failure just seen; Qt's own text is used only
// when the system gave none (it can say "Unknown error" for a failed write).
QString failureReason(const QFileDevice &file)
{
    if (errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return file.errorString();
}

// Whether bytes read in one encoding are written unchanged in the other.
bool sameForm(TTextEncoding a, TTextEncoding b)
{
    auto form = [](TTextEncoding e) {
        switch (e) {
        case TTextEncoding::Utf8:
        case TTextEncoding::Utf8Bom: return 0;
        case TTextEncoding::Latin1: return 1;
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE: return 2;
        }
        return -1;
    };
    return form(a) == form(b);
}

// The text of a raw line, read in the encoding it was loaded with.
QString rawText(const TRawLine &raw, TTextEncoding encoding)
{
    const auto *bytes = static_cast<const char *>(raw.data);
    switch (encoding) {
    case TTextEncoding::Latin1: return QString::fromLatin1(bytes, qsizetype(raw.count));
    case TTextEncoding::Utf8:
    case TTextEncoding::Utf8Bom: return decodeUtf8Line(bytes, raw.count);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: return QString(static_cast<const QChar *>(raw.data), qsizetype(raw.count));
    }
    return {};
}

// How a text's units U+DC80..U+DCFF that are not half of a pair are to be
// read: as bytes a UTF-8 file held that were not UTF-8 (a text read from a
// UTF-8 file), or as the lone surrogates they are (a UTF-16 file's).
enum class TEscapes { Bytes, Surrogates };

TEscapes escapesOf(TTextEncoding loaded)
{
    return loaded == TTextEncoding::Utf8 || loaded == TTextEncoding::Utf8Bom ? TEscapes::Bytes
                                                                            : TEscapes::Surrogates;
}

// Whether the text holds a surrogate that is not half of a pair: any (all:
// true), or only one that is not an escaped byte.
bool hasLoneSurrogate(QStringView text, bool all)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() && (all || !IsEscapedByte(c.unicode())))
            return true;
    }
    return false;
}

// Whether the text holds an escaped byte (see TEscapes).
bool hasEscapedByte(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (IsEscapedByte(c.unicode()))
            return true;
    }
    return false;
}

// UTF-8 writes an escaped byte as its byte and cannot hold another lone
// surrogate; UTF-16 writes every unit but an escaped byte, which it cannot
// hold (it would become a lone surrogate of the file).
bool encodable(const QStringView text, TTextEncoding encoding, TEscapes escapes)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: return escapes == TEscapes::Surrogates || !hasEscapedByte(text);
    case TTextEncoding::Utf8:
    case TTextEncoding::Utf8Bom: return !hasLoneSurrogate(text, escapes == TEscapes::Surrogates);
    case TTextEncoding::Latin1:
        return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    }
    return true;
}

bool encodable(const TLineRec &r, TTextEncoding encoding, TEscapes escapes)
{
    // Only a wide line can hold a surrogate: UTF-8 lines are valid.
    if (r.wide)
        return encodable(r.tabs ? QStringView(r.tabbedString()) : r.wideView(), encoding, escapes);
    if (encoding == TTextEncoding::Latin1 && (r.utf8 || r.tabs)) {
        return WithUnitReader(r, [&](auto in) {
            for (uint32_t k = 0; k < r.length; ++k)
                if (in.next() > 0xFF)
                    return false;
            return true;
        });
    }
    return true;
}

class TEncodingWriter
{
public:
    TEncodingWriter(QFileDevice &file, const TOutFormat &format) : fFile(file), fFormat(format)
    {
        switch (format.encoding) {
        case TTextEncoding::Utf8Bom: fBuffer.append("\xEF\xBB\xBF"); break;
        case TTextEncoding::Utf16LE: fBuffer.append("\xFF\xFE"); break;
        case TTextEncoding::Utf16BE: fBuffer.append("\xFE\xFF"); break;
        default: break;
        }
    }

    void line(const TOutLine &l)
    {
        // Flushed before a line, so that the last line stays in the buffer
        // for finish().
        if (fBuffer.size() >= kFlushAt)
            flush();
        if (l.raw && sameForm(fFormat.rawEncoding, fFormat.encoding))
            raw(*l.raw);
        else if (l.raw)
            text(rawText(*l.raw, fFormat.rawEncoding));
        else if (l.text)
            text(*l.text);
    }

    // A text that still ends with the U+FFFD a dangling byte was read as
    // ends with that byte again.
    void finish()
    {
        if (!fFormat.danglingByte || !wide())
            return;
        const QByteArray last = fFormat.encoding == TTextEncoding::Utf16LE ? QByteArray("\xFD\xFF", 2)
                                                                             : QByteArray("\xFF\xFD", 2);
        if (fBuffer.endsWith(last)) {
            fBuffer.chop(2);
            fBuffer.append(*fFormat.danglingByte);
        }
    }

    void lineBreak(TBreakCode code)
    {
        switch (code == kTextBreak ? fFormat.lineBreak : TLineBreak(code - 1)) {
        case TLineBreak::Lf: ascii('\n'); break;
        case TLineBreak::Cr: ascii('\r'); break;
        case TLineBreak::CrLf:
            ascii('\r');
            ascii('\n');
            break;
        }
    }

    void flush()
    {
        errno = 0;
        if (!fBuffer.isEmpty() && fFile.write(fBuffer) != fBuffer.size())
            throw EParlune(QStringLiteral("Cannot write file \"%1\": %2").arg(fFile.fileName(), failureReason(fFile)));
        fBuffer.clear();
    }

private:
    bool wide() const
    {
        return fFormat.encoding == TTextEncoding::Utf16LE || fFormat.encoding == TTextEncoding::Utf16BE;
    }

    void ascii(char c)
    {
        if (wide())
            unit(char16_t(c));
        else
            fBuffer.append(c);
    }

    void raw(const TRawLine &r)
    {
        if (wide()) {
            const auto *units = static_cast<const char16_t *>(r.data);
            for (uint32_t i = 0; i < r.count; ++i)
                unit(units[i]);
        } else {
            fBuffer.append(static_cast<const char *>(r.data), qsizetype(r.count));
        }
    }

    void text(const TLineRec &r)
    {
        // A line edited with its tabs kept is saved with them.
        if (r.tabs) {
            text(r.tabbedString());
            return;
        }
        switch (fFormat.encoding) {
        case TTextEncoding::Latin1:
            if (r.wide || r.utf8 || r.tabs)
                fBuffer.append(r.toString().toLatin1());
            else
                fBuffer.append(static_cast<const char *>(r.data), qsizetype(r.length));
            break;
        case TTextEncoding::Utf8:
        case TTextEncoding::Utf8Bom:
            AppendUtf8(fBuffer, r);
            break;
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE:
            // Units go out as they are, a lone surrogate too: what was
            // loaded from a UTF-16 file is saved unchanged.
            WithUnitReader(r, [&](auto in) {
                for (uint32_t i = 0; i < r.length; ++i)
                    unit(in.next());
            });
            break;
        }
    }

    void text(const QString &t)
    {
        switch (fFormat.encoding) {
        case TTextEncoding::Latin1: fBuffer.append(t.toLatin1()); break;
        case TTextEncoding::Utf8:
        case TTextEncoding::Utf8Bom: fBuffer.append(Utf8KeepingBytes(t)); break;
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE:
            for (QChar c : t)
                unit(c.unicode());
            break;
        }
    }

    void unit(char16_t c)
    {
        const char high = char(c >> 8), low = char(c & 0xFF);
        if (fFormat.encoding == TTextEncoding::Utf16LE) {
            fBuffer.append(low);
            fBuffer.append(high);
        } else {
            fBuffer.append(high);
            fBuffer.append(low);
        }
    }

    static constexpr qsizetype kFlushAt = 1 << 20;
    QFileDevice &fFile;
    TOutFormat fFormat;
    QByteArray fBuffer;
};

} // namespace

int FirstLineNotEncodable(const std::vector<TLineRec> &lines, TTextEncoding encoding)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (!encodable(lines[i], encoding, TEscapes::Bytes))
            return int(i);
    return -1;
}

int FirstLineNotEncodable(const std::vector<TOutLine> &lines, const TOutFormat &format)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const TOutLine &l = lines[i];
        const bool ok = l.raw ? sameForm(format.rawEncoding, format.encoding)
                                    || encodable(rawText(*l.raw, format.rawEncoding), format.encoding,
                                                 escapesOf(format.rawEncoding))
                              : !l.text || encodable(*l.text, format.encoding, escapesOf(format.rawEncoding));
        if (!ok)
            return int(i);
    }
    return -1;
}

QString RawLineText(const TRawLine &raw, TTextEncoding encoding)
{
    return rawText(raw, encoding);
}

void WriteTextFile(const QString &path, const std::vector<TOutLine> &lines, const TOutFormat &format)
{
    // The save replaces the target by renaming a new file over it, which
    // would put a regular file where a device or FIFO was.
    if (IsExistingNonRegular(NativePath(path)))
        throw EParlune(QStringLiteral("Cannot write file \"%1\": it is not a regular file").arg(path));
    if (const int bad = FirstLineNotEncodable(lines, format); bad >= 0)
        throw EParlune(QStringLiteral("Cannot write file \"%1\": line %2 holds characters that %3 cannot keep")
                           .arg(path).arg(bad + 1).arg(EncodingName(format.encoding)));
    WriteFileKeepingIt(path, [&](QFileDevice &file) {
        TEncodingWriter writer(file, format);
        for (size_t i = 0; i < lines.size(); ++i) {
            writer.line(lines[i]);
            if (format.finalBreak || i + 1 < lines.size())
                writer.lineBreak(lines[i].lineBreak);
        }
        writer.finish();
        writer.flush();
    });
}

void WriteTextFile(const QString &path, const std::vector<TLineRec> &lines, TTextEncoding encoding)
{
    std::vector<TOutLine> out(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        out[i].text = &lines[i];
    TOutFormat format;
    format.encoding = encoding;
    WriteTextFile(path, out, format);
}
