#pragma once
// Writing a whole file so that the file itself survives the save: the
// text goes where the name leads (a symbolic link's target), a file with
// several hard links is written in place so that every name sees the new
// text, and a replaced file keeps its permissions and, where the system
// lets us, its owner and group.

#include <QFileDevice>
#include <QString>
#include <functional>

// Calls write with a device open for writing from its start, then makes
// the bytes written the file's content. Errors (EParlune) name the file;
// after a failure the file holds its old content: a replaced file was never
// touched, and a file written in place is put back from its backup copy
// (the error names the backup when even that fails, and the backup stays).
void WriteFileKeepingIt(const QString &path, const std::function<void(QFileDevice &)> &write);
