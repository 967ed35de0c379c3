#pragma once
// Helpers for tests that look at a line list as a whole.

#include "text/Errors.h"
#include "text/Lines.h"

#include <QFile>
#include <QStringList>

inline QStringList allLines(const TLines &l)
{
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.Get(i);
    return out;
}

// One letter per line: b breakpoint, k bookmark, . none.
inline QString markString(const TLines &l)
{
    QString out;
    for (int i = 0; i < l.Count(); ++i)
        out += l.GetBreakPoint(i) ? u'b' : l.GetBookmark(i) ? u'k' : u'.';
    return out;
}

// The message of the error that action ends with (Error type E), or
// "(no error)" when it ends normally, so that a test states what it expects
// in one comparison.
template <typename E = EParlune, typename F>
QString errorOf(F &&action)
{
    try {
        action();
    } catch (const E &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// A file's bytes, and writing them: the file a line list is loaded from or
// saved to ("<missing>" for a file that cannot be read).
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
