#include "text/MappedFile.h"
#include "base/MappedFault.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::atomic<bool> gGuarded{false};
QByteArray gFaultPrefix;

// A file's pages, registered with the fault handler while they are mapped.
class TMapping
{
public:
    TMapping(void *base, size_t span, QByteArray message)
        : fBase(base), fSpan(span), fMessage(std::move(message)),
          fSlot(MappedFault::Register(base, span, fMessage.constData(), size_t(fMessage.size())))
    {
    }
    ~TMapping()
    {
        MappedFault::Unregister(fSlot);
        ::munmap(fBase, fSpan);
    }
    TMapping(const TMapping &) = delete;
    TMapping &operator=(const TMapping &) = delete;
    bool Registered() const { return fSlot >= 0; }

private:
    void *fBase;
    size_t fSpan;
    QByteArray fMessage;
    int fSlot;
};

} // namespace

void EndProcessOnMappedFault(const QByteArray &prefix)
{
    gFaultPrefix = prefix;
    gGuarded = MappedFault::Guard();
}

// The file's pages are the system's cache's own, so no fresh memory is
// filled: mapping a large file costs a fraction of copying it in.
TSourceBytes MapRegularFile(int fd, const QByteArray &nativePath, qint64 size)
{
    if (!gGuarded || size <= 0)
        return {};
    // The byte past the file's end must read as 0, as it does in an array:
    // the rest of a file's last page does, a page past it would fault.
    const size_t page = size_t(::sysconf(_SC_PAGE_SIZE));
    const size_t span = (size_t(size) + page - 1) / page * page;
    void *base = span > size_t(size) ? ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (base == MAP_FAILED)
        return {};
    QByteArray message = gFaultPrefix
                       + QStringLiteral("Cannot read file \"%1\": it became shorter while it was read\n")
                             .arg(QFile::decodeName(nativePath))
                             .toLocal8Bit();
    auto mapping = std::make_shared<const TMapping>(base, span, std::move(message));
    if (!mapping->Registered())
        return {};  // too many files mapped at once: this one is read
    TSourceBytes mapped;
    mapped.owner = std::move(mapping);
    mapped.bytes = QByteArray::fromRawData(static_cast<const char *>(base), qsizetype(size));
    return mapped;
}
