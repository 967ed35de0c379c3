#pragma once
// Compact, stable storage for the characters of many lines.
//
// A pane may hold millions of lines, so a line is not a QString of its own:
// it is a view into a larger block of memory, of one of three kinds:
//   Latin-1  one byte a character (plain ASCII, and Latin-1 files);
//   UTF-8    valid UTF-8 as it stood in a file, read as UTF-16 units;
//   UTF-16   units in the machine's byte order.
// A loaded file's own buffer is the storage of every line that needs no
// change to be read: ASCII and valid UTF-8 lines of a byte file, ASCII lines
// of a Latin-1 file, and the lines of a UTF-16 file (big-endian units are
// swapped in the buffer itself), and lines with tabs that are read with
// them expanded (TLineRec::tabs). Other lines with tabs, and lines decoded
// in any other way, are stored in an arena (TTextArena). Who keeps a block alive:
// the TKeepAlive of the line list that points into it, and of every
// snapshot taken of it, so the buffer lives as long as the last of them.
// Stored characters never move or change, so a view stays valid for as long
// as its block is kept alive.

#include "base/Limits.h"
#include "base/Prefault.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

static_assert(std::is_same_v<qsizetype, long long>, "the line limits are counted in qsizetype");

struct TLineProp
{
    bool BreakPoint = false;
    bool Bookmark = false;
    qint8 BookmarkIndex = -1;  // numbered bookmark 0..9, or -1 for none
};

// One stored line: where its characters are, and the hash of its text,
// made once when the line is made (the comparison needs it for every line
// on every pass; lines that do not change are not hashed again).
//
// Three kinds of storage: Latin-1 bytes, UTF-16 units (wide), or valid UTF-8
// (utf8; a loaded file's own bytes, so a UTF-8 file is not copied). Whatever
// the kind, length counts UTF-16 code units: a UTF-8 line is the first
// length units its bytes decode to, so a shorter length is a prefix.
// A line may keep its tabs (tabs): each stands for kKeptTabWidth spaces,
// and length counts the units with them expanded, so a file indented with
// tabs is used in place instead of being copied. Such a line is Latin-1 or
// UTF-8 bytes, or UTF-16 units (wide) for text UTF-8 cannot hold (a lone
// surrogate, or a byte a file's encoding could not decode). Only
// what reads the units through the readers below, or the member functions,
// sees such a line's text; its bytes are not that text.
struct TLineRec
{
    const void *data = nullptr;  // see wide, utf8 and tabs
    uint32_t length : 28 = 0;    // in UTF-16 code units
    uint32_t wide : 1 = 0;
    uint32_t utf8 : 1 = 0;
    uint32_t hashed : 1 = 0;     // hash holds the hasher's value for this text
    uint32_t tabs : 1 = 0;       // the bytes hold tabs, each read as kKeptTabWidth spaces
    uint32_t hash = 0;

    QStringView wideView() const { return {static_cast<const char16_t *>(data), qsizetype(length)}; }
    const uchar *latin1() const { return static_cast<const uchar *>(data); }
    // Unit i; linear in i for a UTF-8 line.
    char16_t at(qsizetype i) const;
    // Bytes of a UTF-8 line that hold its length units (not for tabs).
    size_t utf8Bytes() const;
    // Bytes of data that hold the length units, whatever the kind.
    size_t storedBytes() const;
    // For a line that keeps its tabs: storedBytes (its stored units' bytes
    // for a wide one), and in units what those bytes read as: length, or more when the line ends inside a tab's
    // spaces (or between a character's two surrogates).
    size_t keptBytes(size_t &units) const;
    QString toString() const;
    // The text with its tabs as its bytes hold them, for a line that keeps
    // its tabs (toString otherwise, and for a line that ends inside a tab's
    // spaces, which no text with tabs reads as).
    QString tabbedString() const;
    // Units [first, first + count) clipped to the line.
    QString mid(qsizetype first, qsizetype count) const;
    bool equalsText(QStringView s) const;
};

// Reads valid UTF-8 as UTF-16 units, one unit per next(); a character
// beyond U+FFFF gives its two surrogates in turn. No checks: the bytes must
// have passed Utf8Units.
class TUtf8Reader
{
public:
    explicit TUtf8Reader(const void *p) : fP(static_cast<const uchar *>(p)) {}
    char16_t next()
    {
        if (fLow) {
            const char16_t c = fLow;
            fLow = 0;
            return c;
        }
        const uchar b = fP[0];
        if (b < 0x80) {
            ++fP;
            return b;
        }
        if (b < 0xE0) {
            const char16_t c = char16_t((b & 0x1F) << 6 | (fP[1] & 0x3F));
            fP += 2;
            return c;
        }
        if (b < 0xF0) {
            const char16_t c = char16_t((b & 0x0F) << 12 | (fP[1] & 0x3F) << 6 | (fP[2] & 0x3F));
            fP += 3;
            return c;
        }
        const char32_t cp = char32_t((b & 0x07) << 18 | (fP[1] & 0x3F) << 12 | (fP[2] & 0x3F) << 6 | (fP[3] & 0x3F));
        fP += 4;
        fLow = char16_t(0xDC00 | (cp & 0x3FF));
        return char16_t(0xD800 | ((cp - 0x10000) >> 10));
    }
    // Bytes read so far, from the start given.
    const uchar *position() const { return fP; }

private:
    const uchar *fP;
    char16_t fLow = 0;  // the low surrogate still to give, or 0
};

// Readers of the other two stored kinds, with the same next() as
// TUtf8Reader, for comparing lines of any two kinds.
struct TLatin1Reader
{
    const uchar *p;
    char16_t next() { return *p++; }
};

struct TWideReader
{
    const char16_t *p;
    char16_t next() { return *p++; }
};

// The width of a tab in a line that keeps its tabs: the one every pane
// shows them with.
constexpr int kKeptTabWidth = 4;

// Reads a line that keeps its tabs: a tab gives kKeptTabWidth spaces.
template <typename Inner>
class TTabReader
{
public:
    explicit TTabReader(Inner in) : fIn(in) {}
    char16_t next()
    {
        if (fSpaces) {
            --fSpaces;
            return u' ';
        }
        const char16_t c = fIn.next();
        if (c != u'\t')
            return c;
        fSpaces = kKeptTabWidth - 1;
        return u' ';
    }
    const Inner &inner() const { return fIn; }

private:
    Inner fIn;
    int fSpaces = 0;  // of the last tab, still to give
};

// Calls f with a reader of the line's units, whatever its storage.
template <typename F>
decltype(auto) WithUnitReader(const TLineRec &line, F &&f)
{
    if (line.tabs) {
        if (line.wide)
            return f(TTabReader<TWideReader>(TWideReader{static_cast<const char16_t *>(line.data)}));
        if (line.utf8)
            return f(TTabReader<TUtf8Reader>(TUtf8Reader(line.data)));
        return f(TTabReader<TLatin1Reader>(TLatin1Reader{line.latin1()}));
    }
    if (line.utf8)
        return f(TUtf8Reader(line.data));
    if (line.wide)
        return f(TWideReader{static_cast<const char16_t *>(line.data)});
    return f(TLatin1Reader{line.latin1()});
}

// The number of UTF-16 units that s[0, n) decodes to, or -1 when it is not
// well-formed UTF-8 (overlong forms, surrogates, values above U+10FFFF and
// cut sequences are not). s[0, readable) may be read, when readable > n: a
// line within a larger buffer is then counted in whole blocks to its end.
qsizetype Utf8Units(const char *s, size_t n, size_t readable = 0);

// The hash that lines carry (the comparison's normalised line hash).
using TLineHasher = uint32_t (*)(const TLineRec &);

// The set of memory blocks a list of lines points into.
class TKeepAlive
{
public:
    void add(std::shared_ptr<const void> block);
    void adopt(const TKeepAlive &other);
    void clear() { fBlocks.clear(); }
    size_t size() const { return fBlocks.size(); }

private:
    std::vector<std::shared_ptr<const void>> fBlocks;
};

// Append-only storage for line texts made on the fly (decoded, tab-expanded
// or edited lines). Blocks are registered with the given keep-alive set as
// they are made. All bookkeeping is in bytes; a UTF-16 line starts on an
// even byte, and the alignment is part of the capacity check.
class TTextArena
{
public:
    // How the arena's blocks fill: a line at a time as the user types, or
    // in full as a file's lines are stored, so that each block's pages are
    // best put in place at once.
    enum class TFill { Gradual, AtOnce };
    explicit TTextArena(size_t blockSize = 256 * 1024, TFill fill = TFill::Gradual)
        : fFirstBlockSize(blockSize), fBlockSize(blockSize), fFill(fill)
    {
    }
    // Stores s as Latin-1 when every unit is below 256, else as UTF-16.
    TLineRec store(QStringView s, TKeepAlive &keep);
    // Copies the line's stored characters, keeping their kind (hash included).
    TLineRec copy(const TLineRec &line, TKeepAlive &keep);
    TLineRec storeLatin1(const char *p, size_t n, TKeepAlive &keep);
    // Stores the bytes p[0, n), Latin-1 or valid UTF-8 of `units` UTF-16
    // units, with every tab turned into tabSize spaces (kept as they are for
    // a tab size of 0), in their own kind:
    // a tab is one byte in both, so the bytes stay valid and the line is
    // the text the decoded and expanded bytes would make.
    TLineRec storeExpandingTabs(const char *p, size_t n, size_t units, bool utf8, int tabSize, TKeepAlive &keep);
    // Stores s as a line that keeps its tabs, each read as kKeptTabWidth
    // spaces (TLineRec::tabs): as bytes, or as UTF-16 units for text that
    // UTF-8 cannot hold (a lone surrogate, an escaped byte).
    TLineRec storeKeepingTabs(QStringView s, TKeepAlive &keep);
    void reset()
    {
        fBlock.reset();
        fUsed = fCap = 0;
        fStored = 0;
        fBlockSize = fFirstBlockSize;
    }
    // Bytes handed out since the last reset, live or not.
    size_t stored() const { return fStored; }

private:
    void *allocate(size_t bytes, size_t align, TKeepAlive &keep);
    static constexpr size_t kLargestBlock = size_t(8) << 20;
    size_t fFirstBlockSize;
    size_t fBlockSize;  // of the next block
    TFill fFill;
    std::shared_ptr<char[]> fBlock;
    size_t fUsed = 0;  // bytes of fBlock handed out, never above fCap
    size_t fCap = 0;   // bytes in fBlock
    size_t fStored = 0;
};



// A count with thousands separators, for messages.
QString FormatCount(qint64 n);
// Refuses (EParlune, naming the limit) a line longer than kMaxLineLength.
void checkLineLength(qsizetype length);
// Refuses (EParlune, naming the limit) more than kMaxLineCount lines.
void checkLineCount(qsizetype count);

// The tabs among p[0, n).
size_t countTabs(const char *p, size_t n);

// Appends s to out with every tab turned into tabSize spaces, in one pass.
void AppendExpandingTabs(QString &out, QStringView s, int tabSize);
QString ExpandTabs(QStringView s, int tabSize);

// Appends the line's text to out as UTF-8 (plain ASCII and UTF-8 lines are
// copied as they are stored).
void AppendUtf8(QByteArray &out, const TLineRec &line);

// A byte that is not part of valid UTF-8 is read as the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), so that the text keeps it through edits;
// writing UTF-8 turns each such unit back into its byte.
constexpr char16_t kEscapedByteBase = 0xDC00;
inline bool IsEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}
// UTF-8 of text, escaped bytes written as themselves.
QByteArray Utf8KeepingBytes(QStringView text);
// UTF-8 bytes as text, a U+FEFF at their start included: inside a line it
// is a character (QString::fromUtf8 drops it as a byte-order mark).
QString Utf8Text(QByteArrayView bytes);
