#include "app/InlineEmphasis.h"

#include "platform/Guarded.h"
#include "text/Lines.h"

TInlineEmphasis::TInlineEmphasis(TLines &left, TLines &right, QObject *parent)
    : QObject(parent), fLeft(left), fRight(right)
{
    // The line lists tell of a change from inside the edit or load that
    // makes it: an error here ends this handler alone, not that change
    // (see Guarded.h).
    const auto forgetGuarded = Guarded([this] { forget(); });
    for (TLines *l : {&fLeft, &fRight}) {
        connect(l, &TLines::Reset, this, forgetGuarded);
        connect(l, &TLines::LinesInserted, this, forgetGuarded);
        connect(l, &TLines::LinesRemoved, this, forgetGuarded);
        connect(l, &TLines::LineChanged, this, forgetGuarded);
        connect(l, &TLines::LinesChanged, this, forgetGuarded);
        connect(l, &TLines::MarksChanged, this, forgetGuarded);
    }
}

void TInlineEmphasis::SetIgnoreCase(bool ignore)
{
    if (ignore == fIgnoreCase)
        return;
    fIgnoreCase = ignore;
    forget();
}

const InlineDiff::TCharDifferences &TInlineEmphasis::At(int row)
{
    static const InlineDiff::TCharDifferences kNone;
    const bool changed = row < fLeft.Count() && row < fRight.Count() && fRight.GetBreakPoint(row)
                      && fLeft.Length(row) > 0 && fRight.Length(row) > 0;
    if (!changed)
        return kNone;
    auto it = fCache.find(row);
    if (it == fCache.end()) {
        if (fCache.size() > 20000)  // scrolled through a long text: start afresh
            fCache.clear();
        const int a = fLeft.Length(row), b = fRight.Length(row);
        it = fCache.insert(row, a > InlineDiff::kMaxLength || b > InlineDiff::kMaxLength
                                    ? InlineDiff::Whole(a, b)
                                    : InlineDiff::Compare(fLeft.Get(row), fRight.Get(row), fIgnoreCase));
    }
    return *it;
}

bool TInlineEmphasis::TPaneEmphasis::RowTinted(int row)
{
    // Painted only: the left text itself stays without marks.
    return fSide == TSide::Left && row < fOwner.fRight.Count() && fOwner.fRight.GetBreakPoint(row);
}

std::vector<std::pair<int, int>> TInlineEmphasis::TPaneEmphasis::EmphasisSpans(int row)
{
    const InlineDiff::TCharDifferences &d = fOwner.At(row);
    std::vector<std::pair<int, int>> spans;
    for (const InlineDiff::TSpan &s : fSide == TSide::Left ? d.left : d.right)
        spans.emplace_back(s.col, s.length);
    return spans;
}
