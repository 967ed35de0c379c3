#include "compare/CompareRule.h"

#include "compare/HashUnit.h"
#include "compare/LineInterner.h"

#include <QStringList>

#include <bit>

QString TCompareRule::Description() const
{
    QStringList counted;
    if (!ignoreCase)
        counted << QStringLiteral("case");
    if (!ignoreBlanks)
        counted << QStringLiteral("spaces and tabs");
    if (!ignoreEmptyLines)
        counted << QStringLiteral("empty lines");
    return counted.isEmpty() ? QString() : QStringLiteral("Compared: ") + counted.join(QStringLiteral(", "));
}

namespace CompareRule {

namespace {

// Reads the next unit that counts under the rule, or false at the end.
template <typename R>
bool nextCounted(R &reader, size_t &left, bool ignoreBlanks, bool ignoreCase, char16_t &out)
{
    while (left > 0) {
        --left;
        const char16_t c = reader.next();
        if (ignoreBlanks && HashUnit::IsBlank(c))
            continue;
        out = ignoreCase ? HashUnit::LowerUnit(c) : c;
        return true;
    }
    return false;
}

template <typename A, typename B>
bool equalUnits(A a, size_t na, B b, size_t nb, const TCompareRule &rule)
{
    if (!rule.ignoreBlanks && na != nb)
        return false;
    for (;;) {
        char16_t ca = 0;
        char16_t cb = 0;
        const bool moreA = nextCounted(a, na, rule.ignoreBlanks, rule.ignoreCase, ca);
        const bool moreB = nextCounted(b, nb, rule.ignoreBlanks, rule.ignoreCase, cb);
        if (!moreA || !moreB)
            return moreA == moreB;
        if (ca != cb)
            return false;
    }
}

// Calls f with a reader of the line's units and their number. A line that
// keeps its tabs gives them as tabs where blanks count, as its file holds
// them: a tab is not the spaces a pane shows for it (a line that ends
// inside a tab's spaces reads as shown). Where blanks do not count, both
// are dropped alike.
template <typename F>
decltype(auto) withRuleReader(const TLineRec &line, const TCompareRule &rule, F &&f)
{
    if (line.tabs && !rule.ignoreBlanks) {
        size_t units = 0;
        const size_t bytes = line.keptBytes(units);
        if (units == line.length && line.wide)
            return f(TWideReader{static_cast<const char16_t *>(line.data)}, bytes / 2);
        if (units == line.length) {
            const size_t tabbed =
                line.length - countTabs(static_cast<const char *>(line.data), bytes) * (kKeptTabWidth - 1);
            if (line.utf8)
                return f(TUtf8Reader(line.data), tabbed);
            return f(TLatin1Reader{line.latin1()}, tabbed);
        }
    }
    return WithUnitReader(line, [&](auto reader) { return f(reader, size_t(line.length)); });
}

// A table slot: the hash of a line and the line that stands for it (its
// index, left lines first), or -1 when free.
struct TSlot
{
    uint32_t hash = 0;
    int32_t line = -1;
};

} // namespace

bool Equal(const TLineRec &a, const TLineRec &b, const TCompareRule &rule)
{
    if (rule.NormalizedLines())
        return HashUnit::NormalizedEqual(a, b);
    return withRuleReader(a, rule, [&](auto ra, size_t na) {
        return withRuleReader(b, rule, [&](auto rb, size_t nb) { return equalUnits(ra, na, rb, nb, rule); });
    });
}

uint32_t Hash(const TLineRec &line, const TCompareRule &rule)
{
    if (rule.NormalizedLines())
        return HashUnit::NormalizedHashOf(line);
    return withRuleReader(line, rule, [&](auto reader, size_t units) {
        // FNV-1a over the counted units.
        uint32_t h = 2166136261u;
        size_t left = units;
        char16_t c = 0;
        while (nextCounted(reader, left, rule.ignoreBlanks, rule.ignoreCase, c))
            h = (h ^ c) * 16777619u;
        return h;
    });
}

bool InternLines(const std::vector<TLineRec> &left, const std::vector<TLineRec> &right, const TCompareRule &rule,
                 std::vector<int32_t> &leftIds, std::vector<int32_t> &rightIds, const std::atomic<bool> *stop)
{
    if (rule.NormalizedLines())
        return InternNormalizedLines(left, right, leftIds, rightIds, kParallelInternLines, stop);
    // Open addressing at most half full, so a probe ends soon.
    const size_t total = left.size() + right.size();
    const size_t size = std::bit_ceil(std::max<size_t>(16, total * 2));
    std::vector<TSlot> table(size);
    const auto lineAt = [&](size_t k) -> const TLineRec & { return k < left.size() ? left[k] : right[k - left.size()]; };
    leftIds.resize(left.size());
    rightIds.resize(right.size());
    // How often the stop flag is looked at.
    constexpr size_t kStopCheckLines = 4096;
    for (size_t k = 0; k < total; ++k) {
        if (stop && k % kStopCheckLines == 0 && stop->load(std::memory_order_relaxed))
            return false;
        const TLineRec &line = lineAt(k);
        const uint32_t hash = Hash(line, rule);
        size_t at = (hash * 2654435761u) & (size - 1);
        for (;; at = (at + 1) & (size - 1)) {
            TSlot &slot = table[at];
            if (slot.line < 0) {
                slot = TSlot{hash, int32_t(k)};
                break;
            }
            if (slot.hash == hash && Equal(lineAt(size_t(slot.line)), line, rule))
                break;
        }
        (k < left.size() ? leftIds[k] : rightIds[k - left.size()]) = table[at].line;
    }
    return true;
}

} // namespace CompareRule
