#pragma once
// The tree pair both folder tests start from: under a temporary folder, L
// and R hold each status once (same bytes, equal by the rule, different,
// binary, on one side only, a file against a folder), a file nobody may
// read on the left (when not running as root), and in each root a link
// loop, a FIFO and a name that is not UTF-8 (by the system's bytes: a
// QString cannot hold it).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderFixture {

// Writes dir/rel, making its folders; false when it cannot.
inline bool Write(const QTemporaryDir &dir, const QString &rel, const QByteArray &bytes)
{
    const QString path = dir.filePath(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes the pair in dir; ruleFolder is the folder of the pair equal by the
// rule ("rule.txt"). False when a part of it cannot be made.
inline bool MakeTrees(const QTemporaryDir &dir, const QString &ruleFolder)
{
    const QByteArray left = QFile::encodeName(dir.filePath(QStringLiteral("L")));
    const QByteArray right = QFile::encodeName(dir.filePath(QStringLiteral("R")));
    const QString rule = ruleFolder + QStringLiteral("/rule.txt");
    bool ok = Write(dir, QStringLiteral("L/same.txt"), "one\ntwo\n") && Write(dir, QStringLiteral("R/same.txt"), "one\ntwo\n")
           && Write(dir, QStringLiteral("L/") + rule, "One  Two\n\nthree\n")
           && Write(dir, QStringLiteral("R/") + rule, "one two\nTHREE\n")
           && Write(dir, QStringLiteral("L/sub/differs.txt"), "one\n")
           && Write(dir, QStringLiteral("R/sub/differs.txt"), "two\n")
           && Write(dir, QStringLiteral("L/bin.dat"), QByteArray("a\0b", 3))
           && Write(dir, QStringLiteral("R/bin.dat"), QByteArray("a\0c", 3))
           && Write(dir, QStringLiteral("L/left.txt"), "l1\nl2\n") && Write(dir, QStringLiteral("R/right.txt"), "r1\n")
           && Write(dir, QStringLiteral("L/kind"), "file\n") && QDir().mkpath(dir.filePath(QStringLiteral("R/kind")))
           && Write(dir, QStringLiteral("L/secret.txt"), "a\n") && Write(dir, QStringLiteral("R/secret.txt"), "b\n")
           && ::chmod((left + "/secret.txt").constData(), 0) == 0;
    for (const QByteArray &root : {left, right}) {
        ok = ok && ::symlink("..", (root + "/loop").constData()) == 0 && ::mkfifo((root + "/fifo").constData(), 0600) == 0;
        const int fd = ::open((root + "/name\xff.txt").constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray text = root == left ? "left\n" : "right\n";
        ok = ok && fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
        if (fd >= 0)
            ::close(fd);
    }
    return ok;
}

} // namespace FolderFixture
