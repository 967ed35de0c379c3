#pragma once
// Reading a file's bytes from outside, safely.
//
// What may be read depends on who asks. The window must never block, so it
// takes regular files only, and /dev/null as an empty file (tools pass it
// for a file that does not exist on one side); a FIFO would block in open()
// until a writer appears, and a device may never end. The command line may
// also read pipes and FIFOs (/dev/stdin, process substitution), as other
// command-line tools do. Other devices are refused in both cases.
//
// The bytes are checked against the line model's limits while they arrive,
// so an endless or huge source is refused by the program, with the limit in
// the message, long before memory runs out.

#include <QByteArray>
#include <QString>

#include <memory>

enum class TSourceKind {
    Window,  // regular files and /dev/null; opened without blocking
    Stream,  // also pipes and FIFOs, read to their end
    // As Stream, but a regular file is mapped instead of copied, once the
    // process has called EndProcessOnMappedFault: for a short-lived
    // process, which may end when the file is cut short meanwhile.
    Mapped,
};

// A source's bytes. When they are a mapped file's, bytes does not own them
// and owner keeps them mapped; owner is null otherwise.
struct TSourceBytes
{
    QByteArray bytes;
    std::shared_ptr<const void> owner;
};

// Path in the system's own bytes: file names need not be valid UTF-8.
QByteArray NativePath(const QString &path);
// A name in the system's bytes as messages and titles show it.
QString ShownPath(const QByteArray &nativePath);

// The whole content of the file. Raises EParlune naming the path and the
// reason (the system's, or which limit was passed).
TSourceBytes ReadSourceBytes(const QByteArray &nativePath, TSourceKind kind);

// A mapped file that shrinks while it is read faults where its pages are
// gone (SIGBUS). From this call on, such a fault in a file read with
// TSourceKind::Mapped writes prefix and the file's reason to standard error
// and ends the process with status 2, as a failed read would; any other
// such fault stays a crash. Call it once, before any mapped read.
void EndProcessOnMappedFault(const QByteArray &prefix);

// The most bytes one text may take: a quarter of the machine's physical
// memory, so that both texts and the line model built from them fit. A
// source is refused once it passes this, a regular file from its size.
qint64 SourceByteLimit();
// Sets another limit (tests); 0 goes back to the machine's.
void SetSourceByteLimit(qint64 bytes);

// Whether something other than a regular file (a folder, FIFO or any
// device, /dev/null too) is at the path.
bool IsExistingNonRegular(const QByteArray &nativePath);
