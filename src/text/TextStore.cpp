#include "text/TextStore.h"

#include <QStringDecoder>

#include "text/Errors.h"
#include "text/Utf8.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Reads count units of a UTF-8 line or one that keeps its tabs, skipping
// the first skip units.
void decodeUnits(const TLineRec &r, qsizetype skip, qsizetype count, char16_t *dst)
{
    WithUnitReader(r, [&](auto in) {
        for (qsizetype i = 0; i < skip; ++i)
            in.next();
        for (qsizetype i = 0; i < count; ++i)
            dst[i] = in.next();
    });
}

} // namespace

char16_t TLineRec::at(qsizetype i) const
{
    if (wide && !tabs)
        return static_cast<const char16_t *>(data)[i];
    if (!utf8 && !tabs)
        return latin1()[i];
    char16_t c;
    decodeUnits(*this, i, 1, &c);
    return c;
}

size_t TLineRec::utf8Bytes() const
{
    // A unit takes at least one byte, so while u units are still to come,
    // the next (length - u) bytes surely belong to the line: those are
    // counted in one tight loop, each byte that starts a character adding
    // its units (2 for a four-byte one). Then the last character's
    // remaining bytes are added.
    const uchar *p = latin1();
    size_t i = 0;
    for (size_t u = 0; u < length;) {
        const size_t stop = i + (length - u);
        size_t add = 0;
        for (; i < stop; ++i)
            add += Utf8::UnitsStarted(p[i]);
        u += add;
    }
    return Utf8::EndOfLastChar(p, i);
}

size_t TLineRec::keptBytes(size_t &units) const
{
    // As utf8Bytes does: no byte makes more units than a tab, so while r
    // units are still to come the next r / kKeptTabWidth bytes (at least
    // one) surely belong to the line, and they are counted in one tight
    // loop. Then the last character's remaining bytes are added.
    if (wide) {
        const auto *u = static_cast<const char16_t *>(data);
        size_t i = 0;
        for (units = 0; units < length; ++i)
            units += u[i] == u'\t' ? size_t(kKeptTabWidth) : 1;
        return i * 2;
    }
    const uchar *p = latin1();
    const auto count = [&](auto unitsOf) {
        size_t i = 0;
        units = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time while sixteen surely belong.
        const __m128i tab = _mm_set1_epi8('\t');
        while (length - units >= 16 * size_t(kKeptTabWidth)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i tabs = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), _mm_cmpeq_epi8(v, tab)),
                                              _mm_setzero_si128());
            const size_t tabCount =
                size_t(_mm_cvtsi128_si32(tabs)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(tabs, 8)));
            units += (utf8 ? Utf8::UnitsStarted16(v) : 16) + tabCount * (kKeptTabWidth - 1);
            i += 16;
        }
#endif
        while (units < length) {
            const size_t stop = i + std::max<size_t>(1, (length - units) / kKeptTabWidth);
            size_t add = 0;
            for (; i < stop; ++i)
                add += p[i] == '\t' ? size_t(kKeptTabWidth) : unitsOf(p[i]);
            units += add;
        }
        return i;
    };
    if (utf8)
        return Utf8::EndOfLastChar(p, count([](uchar b) { return Utf8::UnitsStarted(b); }));
    return count([](uchar) { return size_t(1); });
}

size_t TLineRec::storedBytes() const
{
    if (tabs) {
        size_t units;
        return keptBytes(units);
    }
    if (utf8)
        return utf8Bytes();
    return size_t(length) * (wide ? 2 : 1);
}

QString TLineRec::mid(qsizetype first, qsizetype count) const
{
    first = std::clamp<qsizetype>(first, 0, length);
    count = std::clamp<qsizetype>(count, 0, length - first);
    if (wide && !tabs)
        return wideView().mid(first, count).toString();
    if (!utf8 && !tabs)
        return QString::fromLatin1(static_cast<const char *>(data) + first, count);
    QString out(count, Qt::Uninitialized);
    decodeUnits(*this, first, count, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

QString TLineRec::toString() const
{
    return mid(0, length);
}

QString TLineRec::tabbedString() const
{
    if (!tabs)
        return toString();
    size_t units = 0;
    const size_t bytes = keptBytes(units);
    if (units != length)
        return toString();
    if (wide)
        return QString(static_cast<const QChar *>(data), qsizetype(bytes / 2));
    const auto *p = static_cast<const char *>(data);
    return utf8 ? Utf8Text(QByteArrayView(p, qsizetype(bytes))) : QString::fromLatin1(p, qsizetype(bytes));
}

bool TLineRec::equalsText(QStringView s) const
{
    if (s.size() != qsizetype(length))
        return false;
    if (wide && !tabs)
        return wideView() == s;
    if (utf8 || tabs) {
        return WithUnitReader(*this, [&](auto in) {
            for (qsizetype i = 0; i < s.size(); ++i)
                if (s[i].unicode() != in.next())
                    return false;
            return true;
        });
    }
    const uchar *p = latin1();
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i].unicode() != p[i])
            return false;
    return true;
}

namespace {

#if defined(__SSE2__)
// The first `used` bytes (1 to 16) of the sixteen at p, from a character
// start, that hold only ASCII and well-formed two-byte characters (the
// usual text of alphabets with case): true, with the bytes and units they
// make up (a two-byte character cut by the end of the window is left for
// the next). Anything else is left to the byte loop. The bytes past `used`
// are read but count for nothing.
inline bool asciiOrTwoByte(const uchar *p, unsigned used, size_t &bytes, size_t &units)
{
    const unsigned in = (1u << used) - 1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned high = unsigned(_mm_movemask_epi8(v)) & in;
    if (!high) {
        bytes = units = used;
        return true;
    }
    const __m128i v2 = _mm_add_epi8(v, v);
    const unsigned bit6 = unsigned(_mm_movemask_epi8(v2));
    const unsigned bit5 = unsigned(_mm_movemask_epi8(_mm_add_epi8(v2, v2)));
    const unsigned overlong = unsigned(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xC0)))));
    const unsigned cont = high & ~bit6;
    const unsigned lead2 = high & bit6 & ~bit5 & ~overlong;
    // Every byte is ASCII, a lead or a continuation; a continuation follows
    // each lead and nothing else.
    if (((~high & in) | lead2 | cont) != in || cont != ((lead2 << 1) & in))
        return false;
    // Each character is one unit (the cut one's is left for the next).
    const unsigned cut = (lead2 >> (used - 1)) & 1;
    bytes = used - cut;
    units = used - unsigned(std::popcount(cont)) - cut;
    return true;
}
#endif

} // namespace

// Compared sixteen bytes at a time, with the hits summed in byte lanes (at
// most 255 blocks before they are added up): the plain loop is widened to
// 64-bit lanes by the compiler, at twice the cost.
size_t countTabs(const char *p, size_t n)
{
    size_t tabs = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    while (n - i >= 16) {
        const size_t blocks = std::min((n - i) / 16, size_t(255));
        __m128i hits = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, i += 16)
            hits = _mm_sub_epi8(hits, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), tab));
        const __m128i sums = _mm_sad_epu8(hits, _mm_setzero_si128());
        tabs += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < n; ++i)
        tabs += size_t(p[i] == '\t');
    return tabs;
}

namespace {

// Copies p[0, n) to dst with each tab as width spaces; [dst, end) holds
// exactly the result. Runs of sixteen bytes without a tab (most of a line)
// are copied whole; where a tab falls, the block is stored up to its end
// and the part after the tab is written over, so nothing lands past end.
void expandTabsInto(const char *p, size_t n, char *dst, char *end, size_t width)
{
    const char *const stop = p + n;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i spaces = _mm_set1_epi8(' ');
    while (stop - p >= 16 && end - dst >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v);
        if (!tabs) {
            p += 16;
            dst += 16;
            continue;
        }
        const unsigned before = unsigned(std::countr_zero(tabs));
        dst += before;
        p += before + 1;
        if (width <= 16 && end - dst >= 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), spaces);
        else
            std::memset(dst, ' ', width);
        dst += width;
    }
#endif
    for (; p < stop; ++p) {
        if (*p != '\t') {
            *dst++ = *p;
        } else {
            std::memset(dst, ' ', width);
            dst += width;
        }
    }
}

} // namespace

qsizetype Utf8Units(const char *s, size_t n, size_t readable)
{
    const auto *p = reinterpret_cast<const uchar *>(s);
    size_t units = 0;
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time, the last ones of a line too where the
        // bytes after it may be read.
        size_t bytes, made;
        if (i + 16 <= std::max(n, readable) && asciiOrTwoByte(p + i, unsigned(std::min<size_t>(16, n - i)), bytes, made)
            && bytes > 0) {
            i += bytes;
            units += made;
            continue;
        }
#endif
        // Runs of ASCII go eight bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ull)) {
                i += 8;
                units += 8;
                continue;
            }
        }
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            ++units;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {  // two bytes: most letters outside ASCII
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return -1;
            i += 2;
            ++units;
            continue;
        }
        // The allowed range of the second byte depends on the first, so that
        // overlong forms, surrogates and values above U+10FFFF fail.
        uchar lo = 0x80, hi = 0xBF;
        size_t len;
        if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return -1;
        }
        if (n - i < len || p[i + 1] < lo || p[i + 1] > hi)
            return -1;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return -1;
        i += len;
        units += len == 4 ? 2 : 1;
    }
    return qsizetype(units);
}

void AppendUtf8(QByteArray &out, const TLineRec &line)
{
    if (line.tabs && line.wide) {
        out.append(Utf8KeepingBytes(line.toString()));
        return;
    }
    if (line.tabs) {
        size_t units;
        const size_t bytes = line.keptBytes(units);
        const char *p = static_cast<const char *>(line.data);
        if (!line.utf8 && std::any_of(p, p + bytes, [](char c) { return uchar(c) >= 0x80; })) {
            out.append(line.toString().toUtf8());
            return;
        }
        // The bytes with their tabs expanded, less the spaces past the end
        // of a line that ends inside a tab.
        const size_t expanded = bytes + countTabs(p, bytes) * (kKeptTabWidth - 1);
        const qsizetype at = out.size();
        out.resize(at + qsizetype(expanded));
        expandTabsInto(p, bytes, out.data() + at, out.data() + at + expanded, kKeptTabWidth);
        if (bytes > 0 && p[bytes - 1] == '\t')
            out.chop(qsizetype(units - line.length));
        return;
    }
    if (line.utf8) {
        out.append(static_cast<const char *>(line.data), qsizetype(line.utf8Bytes()));
        return;
    }
    bool ascii = !line.wide;
    for (uint32_t i = 0; ascii && i < line.length; ++i)
        ascii = line.latin1()[i] < 0x80;
    if (ascii)
        out.append(static_cast<const char *>(line.data), qsizetype(line.length));
    else
        out.append(Utf8KeepingBytes(line.toString()));
}

QString Utf8Text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

QByteArray Utf8KeepingBytes(QStringView text)
{
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsEscapedByte(c) || (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())))
            continue;
        out.append(text.sliced(from, i - from).toUtf8());
        out.append(char(c - kEscapedByteBase));
        from = i + 1;
    }
    out.append(text.sliced(from).toUtf8());
    return out;
}

void TKeepAlive::add(std::shared_ptr<const void> block)
{
    if (std::find(fBlocks.begin(), fBlocks.end(), block) == fBlocks.end())
        fBlocks.push_back(std::move(block));
}

void TKeepAlive::adopt(const TKeepAlive &other)
{
    for (const auto &b : other.fBlocks)
        add(b);
}

QString FormatCount(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

void checkLineLength(qsizetype length)
{
    static_assert(kMaxLineLength < (qsizetype(1) << 28), "the record keeps lengths in 28 bits");
    if (length < 0 || length > kMaxLineLength)
        throw ETooLarge(QStringLiteral("Line too long: a line may hold at most %1 characters").arg(FormatCount(kMaxLineLength)));
}

void checkLineCount(qsizetype count)
{
    if (count < 0 || count > kMaxLineCount)
        throw ETooLarge(QStringLiteral("Too many lines: a text may hold at most %1 lines").arg(FormatCount(kMaxLineCount)));
}

void AppendExpandingTabs(QString &out, QStringView s, int tabSize)
{
    qsizetype tabs = 0;
    for (QChar c : s)
        tabs += c == u'\t';
    if (tabs == 0 || tabSize <= 0) {  // a tab size of 0 keeps tabs as they are
        out.append(s);
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + s.size() + tabs * (tabSize - 1));
    char16_t *dst = reinterpret_cast<char16_t *>(out.data()) + start;
    for (QChar c : s) {
        if (c == u'\t') {
            for (int k = 0; k < tabSize; ++k)
                *dst++ = u' ';
        } else {
            *dst++ = c.unicode();
        }
    }
}

QString ExpandTabs(QStringView s, int tabSize)
{
    QString out;
    AppendExpandingTabs(out, s, tabSize);
    return out;
}

void *TTextArena::allocate(size_t bytes, size_t align, TKeepAlive &keep)
{
    size_t start = (fUsed + align - 1) & ~(align - 1);
    if (!fBlock || start > fCap || fCap - start < bytes) {
        const size_t cap = std::max(fBlockSize, bytes);
        std::shared_ptr<char[]> block(new char[cap]);
        // Blocks grow with what is stored: a large file's tab lines fill
        // few blocks, a small file's few lines take little memory. A block
        // that fills at once, or holds one long line, is put in place at
        // once.
        if (fFill == TFill::AtOnce || bytes > fBlockSize)
            PrefaultForWrite(block.get(), cap);
        fBlockSize = std::min(fBlockSize * 2, kLargestBlock);
        keep.add(std::shared_ptr<const void>(block, block.get()));
        fBlock = std::move(block);
        fCap = cap;
        start = 0;
    }
    fUsed = start + bytes;
    fStored += bytes;
    return fBlock.get() + start;
}

TLineRec TTextArena::storeLatin1(const char *p, size_t n, TKeepAlive &keep)
{
    checkLineLength(qsizetype(n));
    TLineRec r;
    r.length = uint32_t(n);
    if (n) {
        void *dst = allocate(n, 1, keep);
        std::memcpy(dst, p, n);
        r.data = dst;
    }
    return r;
}

TLineRec TTextArena::storeExpandingTabs(const char *p, size_t n, size_t units, bool utf8, int tabSize,
                                        TKeepAlive &keep)
{
    // A tab size of 0 keeps tabs as they are (as AppendExpandingTabs does).
    const size_t tabs = tabSize > 0 ? countTabs(p, n) : 0;
    const size_t width = size_t(std::max(tabSize, 0));
    const size_t length = units - tabs + tabs * width;
    if (length > size_t(kMaxLineLength))
        checkLineLength(kMaxLineLength + 1);
    TLineRec r;
    r.length = uint32_t(length);
    r.utf8 = utf8 ? 1 : 0;
    const size_t bytes = n - tabs + tabs * width;
    if (bytes == 0)
        return r;
    auto *dst = static_cast<char *>(allocate(bytes, 1, keep));
    r.data = dst;
    if (tabs == 0) {
        std::memcpy(dst, p, n);
        return r;
    }
    expandTabsInto(p, n, dst, dst + bytes, width);
    return r;
}

TLineRec TTextArena::storeKeepingTabs(QStringView s, TKeepAlive &keep)
{
    const qsizetype length = s.size() + s.count(u'\t') * (kKeptTabWidth - 1);
    checkLineLength(length);
    const bool narrow = std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray bytes = narrow ? s.toLatin1() : s.toUtf8();
    TLineRec r;
    if (narrow || Utf8Text(bytes) == s) {
        r = storeExpandingTabs(bytes.constData(), size_t(bytes.size()), size_t(s.size()), !narrow, 0, keep);
    } else {
        r = store(s, keep);
        r.wide = 1;  // a tab and a surrogate or escaped byte: never narrow
    }
    r.tabs = 1;
    r.length = uint32_t(length);
    return r;
}

TLineRec TTextArena::store(QStringView s, TKeepAlive &keep)
{
    checkLineLength(s.size());
    TLineRec r;
    r.length = uint32_t(s.size());
    if (s.isEmpty())
        return r;
    const char16_t *src = s.utf16();
    bool narrow = true;
    for (qsizetype i = 0; i < s.size(); ++i)
        narrow &= src[i] < 256;
    if (narrow) {
        auto *dst = static_cast<uchar *>(allocate(size_t(s.size()), 1, keep));
        for (qsizetype i = 0; i < s.size(); ++i)
            dst[i] = uchar(src[i]);
        r.data = dst;
    } else {
        void *dst = allocate(size_t(s.size()) * 2, alignof(char16_t), keep);
        std::memcpy(dst, src, size_t(s.size()) * 2);
        r.data = dst;
        r.wide = true;
    }
    return r;
}

TLineRec TTextArena::copy(const TLineRec &line, TKeepAlive &keep)
{
    TLineRec c;
    if (line.wide && !line.tabs) {
        c = store(line.wideView(), keep);
    } else if (line.utf8 || line.tabs) {
        const size_t bytes = line.storedBytes();
        c.length = line.length;
        c.utf8 = line.utf8;
        c.tabs = line.tabs;
        c.wide = line.wide;
        void *dst = allocate(bytes, line.wide ? alignof(char16_t) : 1, keep);
        std::memcpy(dst, line.data, bytes);
        c.data = dst;
    } else {
        c = storeLatin1(static_cast<const char *>(line.data), line.length, keep);
    }
    c.hash = line.hash;
    c.hashed = line.hashed;
    return c;
}
