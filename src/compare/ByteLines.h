#pragma once
// A file's lines as bytes, for comparing two files byte for byte: a line is
// its bytes up to the end of its line break, so two lines are equal exactly
// when their bytes are, the kind of break included, and a last line without
// a break differs from the same text with one (as diff counts lines).
//
// Lines end where the line reader ends them: after LF, CR LF or a CR alone;
// in a file that starts with a UTF-16 byte-order mark, after those 16-bit
// units. The byte-order mark belongs to the first line, so two files whose
// marks differ differ in their first line.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

struct TByteLines
{
    enum class TUnit : uint8_t { Byte, Utf16LE, Utf16BE };

    QByteArrayView bytes;  // the file's; whoever split them keeps them alive
    TUnit unit = TUnit::Byte;
    std::vector<qsizetype> starts;  // line i is bytes [starts[i], starts[i + 1])
    bool loneCr = false;            // some line ends with a CR alone

    int Count() const { return int(starts.size()) - 1; }
    // The line with its break.
    QByteArrayView Line(int i) const { return bytes.sliced(starts[size_t(i)], starts[size_t(i) + 1] - starts[size_t(i)]); }
    // Bytes of its break: 0 for a last line without one.
    int BreakSize(int i) const;
    // The line without its break.
    QByteArrayView Text(int i) const { return Line(i).chopped(BreakSize(i)); }
    bool FinalBreak() const { return Count() > 0 && BreakSize(Count() - 1) > 0; }
};

// Splits bytes into lines; an empty text has none. Raises EParlune past the
// line model's count of lines (checkLineCount).
TByteLines SplitByteLines(QByteArrayView bytes);

// One id per line of each text, from 0, shared by both: equal ids exactly
// for lines with equal bytes; with stripTrailingCr, a CR LF break counts as
// an LF. Returns how many ids were given.
int32_t InternByteLines(const TByteLines &left, const TByteLines &right, bool stripTrailingCr,
                        std::vector<int32_t> &leftIds, std::vector<int32_t> &rightIds);

// How a text is shown to a reader: UTF-16 decoded, bytes that are not valid
// UTF-8 (after a UTF-8 byte-order mark) read as Latin-1, as a pane reads them.
class TReadableLines
{
public:
    explicit TReadableLines(const TByteLines &lines) : fLines(lines) {}
    // Line i's text in UTF-8, without its break and the byte-order mark.
    QByteArray Text(int i) const;

private:
    bool latin1() const;

    const TByteLines &fLines;
    mutable std::optional<bool> fLatin1;  // looked at the first time it is needed
};
