#include "text/FileWrite.h"

#include "text/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(const QFileDevice &file)
{
    if (errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return file.errorString();
}

// The file a save writes: a symbolic link's target (followed to its end,
// also when that target does not exist yet), else the path itself. A
// replaced link would stop pointing where it did.
QString saveTarget(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops)
        target = QFileInfo(target).symLinkTarget();
    return target;
}

// Writes into a new file beside the target and renames it over the target:
// the old file stays whole until the new one is complete.
void writeReplacing(const QString &path, const struct stat *old, const std::function<void(QFileDevice &)> &write)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString folder = QFileInfo(path).absolutePath();
        // A failure half-way through an in-place write would leave the file
        // half old, half new: a folder that takes no new file takes no save.
        if (QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            throw EParlune(QStringLiteral("Cannot create file \"%1\": the folder \"%2\" is not writable")
                               .arg(path, folder));
        throw EParlune(QStringLiteral("Cannot create file \"%1\": %2").arg(path, reason(file)));
    }
    write(file);
    if (old) {
        // The new file is the old one for everybody else: its owner and
        // group where this process may give them (root may; a user keeps
        // the group when it is one of theirs), then its mode (a change of
        // owner clears the set-user-ID and set-group-ID bits). Neither
        // failing stops the save.
        if (::fchown(file.handle(), old->st_uid, old->st_gid) != 0)
            (void)::fchown(file.handle(), uid_t(-1), old->st_gid);
        (void)::fchmod(file.handle(), old->st_mode & 07777);
    }
    errno = 0;
    if (!file.commit())
        throw EParlune(QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason(file)));
}

// Copies the file's bytes into a new file beside it; returns its name.
QString makeBackup(const QString &path)
{
    QFile source(path);
    errno = 0;
    if (!source.open(QIODevice::ReadOnly))
        throw EParlune(QStringLiteral("Cannot open file \"%1\": %2").arg(path, reason(source)));
    const QFileInfo info(path);
    QTemporaryFile backup(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX~").arg(info.fileName())));
    backup.setAutoRemove(false);
    errno = 0;
    if (!backup.open())
        throw EParlune(QStringLiteral("Cannot create a backup copy of \"%1\": %2").arg(path, reason(backup)));
    constexpr qint64 kPiece = qint64(1) << 20;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        errno = 0;
        if (piece.isEmpty() && source.error() != QFileDevice::NoError) {
            backup.remove();
            throw EParlune(QStringLiteral("Cannot read file \"%1\": %2").arg(path, reason(source)));
        }
        if (backup.write(piece) != piece.size()) {
            const QString why = reason(backup);
            backup.remove();
            throw EParlune(QStringLiteral("Cannot create a backup copy of \"%1\": %2").arg(path, why));
        }
    }
    if (!backup.flush() || ::fsync(backup.handle()) != 0) {
        const QString why = reason(backup);
        backup.remove();
        throw EParlune(QStringLiteral("Cannot create a backup copy of \"%1\": %2").arg(path, why));
    }
    return backup.fileName();
}

// Puts the backup's bytes back into the file, in place.
bool restore(const QString &backupPath, const QString &path)
{
    QFile backup(backupPath);
    QFile file(path);
    if (!backup.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray all = backup.readAll();
    return backup.error() == QFileDevice::NoError && file.write(all) == all.size() && file.resize(all.size())
           && file.flush() && ::fsync(file.handle()) == 0;
}

// Writes over the file's own bytes, so that every hard link to it sees the
// new text; a backup copy taken first puts the old text back on a failure.
void writeInPlace(const QString &path, const std::function<void(QFileDevice &)> &write)
{
    // Opened first: a file that cannot be written needs no backup, and a
    // failure here leaves nothing behind.
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw EParlune(QStringLiteral("Cannot open file \"%1\" for writing: %2").arg(path, reason(file)));
    const QString backup = makeBackup(path);
    try {
        write(file);
        errno = 0;
        if (!file.resize(file.pos()) || ::fsync(file.handle()) != 0)
            throw EParlune(QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason(file)));
        file.close();
    } catch (...) {
        file.close();
        if (!restore(backup, path)) {
            QString what;
            try {
                throw;
            } catch (const std::exception &e) {
                what = QString::fromUtf8(e.what());
            }
            throw EParlune(QStringLiteral("%1; its old text is kept in \"%2\"").arg(what, backup));
        }
        QFile::remove(backup);
        throw;
    }
    QFile::remove(backup);
}

} // namespace

void WriteFileKeepingIt(const QString &path, const std::function<void(QFileDevice &)> &write)
{
    const QString target = saveTarget(path);
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1)
        writeInPlace(target, write);
    else
        writeReplacing(target, exists ? &st : nullptr, write);
}
