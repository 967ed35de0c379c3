#pragma once
// A unified diff (diff -u, patch's input) of two files after a comparison,
// numbered in the files' own lines and written from their bytes.

#include "compare/ByteLines.h"
#include "engine/Diff.h"
#include "text/Lines.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

namespace Unified {

// A file's name in a header line, as diff writes it: with the time the
// file was last changed (the name alone when that cannot be told).
QByteArray Label(const QByteArray &name);

// Receives the output in pieces, in order.
using TSink = std::function<void(QByteArrayView)>;

// Writes to sink the hunks of the rows the pass marked, with `context`
// lines of context around them, under "--- leftName" / "+++ rightName"
// headers (see Label); returns whether it wrote any (nothing when nothing
// differs). Every line is written as the bytes it was read from
// (leftBytes, rightBytes: the files the lists were read from), its break
// included, so patch reads them as the file's own; a file patch splits into
// other lines than the comparison did (UTF-16, CRs alone) is written as
// readable UTF-8 instead. Lines equal under the comparison's rule are
// context and are written as the left file has them, so patch applies the
// output to the left file; the empty lines a pass hid come back as the
// files have them. Each hunk has `context` equal lines on both ends where
// the file has them.
bool Diff(const TLines &left, const TLines &right, const TByteLines &leftBytes, const TByteLines &rightBytes,
          const QByteArray &leftName, const QByteArray &rightName, int context, const TSink &sink);

// The same for two files compared byte for byte, from the engine's records
// over all their lines: patch turns the left file into the right one.
bool Diff(const TByteLines &left, const TByteLines &right, const std::vector<TCompareRec> &records,
          const QByteArray &leftName, const QByteArray &rightName, int context, const TSink &sink);

} // namespace Unified
