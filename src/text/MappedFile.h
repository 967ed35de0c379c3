#pragma once
// Regular files mapped in place of a copy, for processes that read them
// briefly (see TSourceKind::Mapped and EndProcessOnMappedFault).

#include "text/FileSource.h"

#include <QByteArray>

// Maps the first size bytes (more than 0) of the regular file open as fd,
// read-only, when the process has called EndProcessOnMappedFault. The
// bytes stay mapped while owner lives, and the byte past them reads as 0.
// Without a mapping (no guard, too many files mapped at once, a file that
// fills its last page, a failed call) both are empty: the file is to be
// read instead.
TSourceBytes MapRegularFile(int fd, const QByteArray &nativePath, qint64 size);
