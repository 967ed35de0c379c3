#include "compare/ByteLines.h"

#include "text/TextStore.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kLf = u'\n';
constexpr char16_t kCr = u'\r';

char16_t unitAt(QByteArrayView bytes, qsizetype at, TByteLines::TUnit unit)
{
    const auto b0 = uchar(bytes[at]), b1 = uchar(bytes[at + 1]);
    return unit == TByteLines::TUnit::Utf16LE ? char16_t(b0 | b1 << 8) : char16_t(b0 << 8 | b1);
}

void splitBytes(TByteLines &out)
{
    const char *p = out.bytes.data();
    const qsizetype n = out.bytes.size();
    qsizetype pos = 0;
    while (pos < n) {
        const auto *lf = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(n - pos)));
        const qsizetype end = lf ? lf - p : n;
        // A CR inside the stretch ends a line of its own, unless it is the
        // CR of a CR LF.
        for (qsizetype from = pos; from < end;) {
            const auto *cr = static_cast<const char *>(std::memchr(p + from, '\r', size_t(end - from)));
            if (!cr)
                break;
            const qsizetype at = cr - p;
            if (lf && at + 1 == end)
                break;
            out.starts.push_back(at + 1);
            out.loneCr = true;
            from = at + 1;
        }
        pos = lf ? end + 1 : n;
        if (pos > out.starts.back())
            out.starts.push_back(pos);
    }
}

void splitUnits(TByteLines &out)
{
    const qsizetype n = out.bytes.size();
    const qsizetype whole = n & ~qsizetype(1);
    for (qsizetype at = 0; at < whole; at += 2) {
        const char16_t u = unitAt(out.bytes, at, out.unit);
        if (u == kLf) {
            out.starts.push_back(at + 2);
        } else if (u == kCr) {
            if (at + 2 < whole && unitAt(out.bytes, at + 2, out.unit) == kLf)
                continue;
            out.starts.push_back(at + 2);
            out.loneCr = true;
        }
    }
    if (n > out.starts.back())
        out.starts.push_back(n);
}

// A line's break as a small number, the rest of its key being its text:
// 0 none, 1 LF, 2 CR LF, 3 CR.
uint8_t breakTag(const TByteLines &lines, int i)
{
    const int size = lines.BreakSize(i);
    if (size == 0)
        return 0;
    const int unit = lines.unit == TByteLines::TUnit::Byte ? 1 : 2;
    if (size == 2 * unit)
        return 2;
    const QByteArrayView line = lines.Line(i);
    const char16_t last = unit == 1 ? char16_t(uchar(line.back()))
                                    : unitAt(lines.bytes, lines.starts[size_t(i) + 1] - 2, lines.unit);
    return last == kLf ? 1 : 3;
}

struct TKey
{
    QByteArrayView text;
    uint8_t tag;

    bool operator==(const TKey &o) const
    {
        return tag == o.tag && text.size() == o.text.size()
            && std::memcmp(text.data(), o.text.data(), size_t(text.size())) == 0;
    }
};

uint64_t load64(const char *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t mix(uint64_t a, uint64_t b)
{
    const __uint128_t m = __uint128_t(a) * b;
    return uint64_t(m) ^ uint64_t(m >> 64);
}

// A fast hash of a key, eight bytes a step (the multiply-and-fold mix of
// wyhash): equal keys only need equal hashes, and lines are mostly short.
uint32_t hashOf(const TKey &key)
{
    constexpr uint64_t kSeed = 0xa0761d6478bd642full, kStep = 0xe7037ed1a0b428dbull;
    const char *p = key.text.data();
    size_t n = size_t(key.text.size());
    uint64_t h = kSeed ^ (uint64_t(n) << 8) ^ key.tag;
    for (; n >= 8; n -= 8, p += 8)
        h = mix(h ^ load64(p), kStep);
    uint64_t last = 0;
    std::memcpy(&last, p, n);
    h = mix(h ^ last, kStep ^ n);
    return uint32_t(h ^ (h >> 32));
}

// A table slot: an id + 1 (0 when free) and its key's hash, so that a probe
// looks at the key only when the hashes agree.
struct TSlot
{
    uint32_t hash = 0;
    int32_t id = 0;
};

} // namespace

int TByteLines::BreakSize(int i) const
{
    const QByteArrayView line = Line(i);
    if (unit == TUnit::Byte) {
        if (line.endsWith('\n'))
            return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
        return line.endsWith('\r') ? 1 : 0;
    }
    // Lines of UTF-16 start at even offsets; only a last line holding an
    // odd last byte has an odd size, and it ends without a break.
    if (line.size() < 2 || line.size() % 2)
        return 0;
    const qsizetype end = starts[size_t(i) + 1];
    const char16_t last = unitAt(bytes, end - 2, unit);
    if (last == kCr)
        return 2;
    if (last != kLf)
        return 0;
    return line.size() >= 4 && unitAt(bytes, end - 4, unit) == kCr ? 4 : 2;
}

TByteLines SplitByteLines(QByteArrayView bytes)
{
    TByteLines out;
    out.bytes = bytes;
    if (bytes.startsWith("\xFF\xFE"))
        out.unit = TByteLines::TUnit::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        out.unit = TByteLines::TUnit::Utf16BE;
    out.starts.push_back(0);
    if (out.unit == TByteLines::TUnit::Byte)
        splitBytes(out);
    else
        splitUnits(out);
    checkLineCount(out.Count());
    return out;
}

int32_t InternByteLines(const TByteLines &left, const TByteLines &right, bool stripTrailingCr,
                        std::vector<int32_t> &leftIds, std::vector<int32_t> &rightIds)
{
    const size_t total = size_t(left.Count()) + size_t(right.Count());
    size_t capacity = 16;
    while (capacity < 2 * total)
        capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<TSlot> table(capacity);
    std::vector<TKey> keys;  // the first line of each id
    keys.reserve(total);
    // Lines are hashed a block at a time and their slots fetched into the
    // cache before they are probed: a large table misses the cache on
    // nearly every line otherwise.
    constexpr int kBlock = 32;
    struct TPending
    {
        TKey key;
        uint32_t hash;
    };
    TPending pending[kBlock];
    const auto intern = [&](const TByteLines &lines, std::vector<int32_t> &ids) {
        ids.resize(size_t(lines.Count()));
        for (int from = 0; from < lines.Count(); from += kBlock) {
            const int end = std::min(lines.Count(), from + kBlock);
            for (int i = from; i < end; ++i) {
                TKey key{lines.Text(i), breakTag(lines, i)};
                if (stripTrailingCr && key.tag == 2)
                    key.tag = 1;
                const uint32_t hash = hashOf(key);
                pending[i - from] = {key, hash};
                __builtin_prefetch(&table[hash & mask]);
            }
            for (int i = from; i < end; ++i) {
                const auto &[key, hash] = pending[i - from];
                size_t at = hash & mask;
                for (;;) {
                    TSlot &slot = table[at];
                    if (slot.id == 0) {
                        slot = {hash, int32_t(keys.size()) + 1};
                        ids[size_t(i)] = int32_t(keys.size());
                        keys.push_back(key);
                        break;
                    }
                    if (slot.hash == hash && keys[size_t(slot.id - 1)] == key) {
                        ids[size_t(i)] = slot.id - 1;
                        break;
                    }
                    at = (at + 1) & mask;
                }
            }
        }
    };
    intern(left, leftIds);
    intern(right, rightIds);
    return int32_t(keys.size());
}

bool TReadableLines::latin1() const
{
    if (!fLatin1) {
        QByteArrayView text = fLines.bytes;
        if (text.startsWith("\xEF\xBB\xBF"))
            text = text.sliced(3);
        fLatin1 = fLines.unit == TByteLines::TUnit::Byte && !text.isValidUtf8();
    }
    return *fLatin1;
}

QByteArray TReadableLines::Text(int i) const
{
    QByteArrayView text = fLines.Text(i);
    if (fLines.unit == TByteLines::TUnit::Byte) {
        const bool asLatin1 = latin1();
        if (i == 0 && !asLatin1 && text.startsWith("\xEF\xBB\xBF"))
            text = text.sliced(3);
        return asLatin1 ? QString::fromLatin1(text).toUtf8() : text.toByteArray();
    }
    if (i == 0)
        text = text.sliced(2);
    QString units;
    units.reserve(text.size() / 2 + 1);
    const qsizetype whole = text.size() & ~qsizetype(1);
    for (qsizetype at = 0; at < whole; at += 2)
        units.append(QChar(unitAt(text, at, fLines.unit)));
    if (whole < text.size())
        units.append(QChar::ReplacementCharacter);
    return units.toUtf8();
}
