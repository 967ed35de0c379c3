#pragma once
// The exceptions of operations on texts and files (EParlune and kinds of it).

#include "base/Error.h"

#include <QString>
#include <cstring>

// Input beyond what the line model holds (a line too long, too many lines).
class ETooLarge : public EParlune
{
public:
    using EParlune::EParlune;
};

// A path that names no regular file: nothing is there, or a folder, FIFO
// or device is.
class ENotAFile : public EParlune
{
public:
    using EParlune::EParlune;
};

// The system's words for an error number.
inline QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
