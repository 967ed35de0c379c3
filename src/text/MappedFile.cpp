#include "text/MappedFile.h"
#include "base/MappedFault.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The files mapped now, by address, for the fault handler, which may only
// read what is set atomically. A slot is in use while its start is not 0.
struct TMappedSlot
{
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<const char *> message{nullptr};  // what to write, ending in a newline
    std::atomic<size_t> length{0};
};
// More files than this at once are read, not mapped.
constexpr int kMappedSlots = 16;
TMappedSlot gMapped[kMappedSlots];
std::atomic<bool> gGuarded{false};
QByteArray gFaultPrefix;

struct sigaction gPrevious;

void onMappedFault(int sig, siginfo_t *info, void *)
{
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (const TMappedSlot &slot : gMapped) {
        const uintptr_t start = slot.start.load();
        if (IsMappedFileFault(info) && start && at >= start && at < slot.end.load())
            EndOnMappedFault(slot.message.load(), slot.length.load());
    }
    ForwardFault(sig, info, gPrevious);
}

// A file's pages, registered with the fault handler while they are mapped.
class TMapping
{
public:
    TMapping(void *base, size_t span, int slot, QByteArray message)
        : fBase(base), fSpan(span), fSlot(slot), fMessage(std::move(message))
    {
        TMappedSlot &s = gMapped[fSlot];
        s.end = reinterpret_cast<uintptr_t>(base) + span;
        s.message = fMessage.constData();
        s.length = size_t(fMessage.size());
        s.start = reinterpret_cast<uintptr_t>(base);
    }
    ~TMapping()
    {
        gMapped[fSlot].start = 0;
        ::munmap(fBase, fSpan);
        gMapped[fSlot].taken = false;
    }
    TMapping(const TMapping &) = delete;
    TMapping &operator=(const TMapping &) = delete;

private:
    void *fBase;
    size_t fSpan;
    int fSlot;
    QByteArray fMessage;
};

} // namespace

void EndProcessOnMappedFault(const QByteArray &prefix)
{
    gFaultPrefix = prefix;
    struct sigaction action = {};
    action.sa_sigaction = onMappedFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    gGuarded = ::sigaction(SIGBUS, &action, &previous) == 0;
    // Called again, the handler there was before is still the one to go back to.
    if (gGuarded && previous.sa_sigaction != onMappedFault)
        gPrevious = previous;
}

// The file's pages are the system's cache's own, so no fresh memory is
// filled: an 84 MB file took 140-160 ms to copy in here, 25 ms to map and
// touch the first time and 2 ms after.
TSourceBytes MapRegularFile(int fd, const QByteArray &nativePath, qint64 size)
{
    if (!gGuarded || size <= 0)
        return {};
    int slot = 0;
    while (slot < kMappedSlots && gMapped[slot].taken.exchange(true))
        ++slot;
    if (slot == kMappedSlots)
        return {};
    // The byte past the file's end must read as 0, as it does in an array:
    // the rest of a file's last page does, a page past it would fault.
    const size_t page = size_t(::sysconf(_SC_PAGE_SIZE));
    const size_t span = (size_t(size) + page - 1) / page * page;
    void *base = span > size_t(size) ? ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (base == MAP_FAILED) {
        gMapped[slot].taken = false;
        return {};
    }
    QByteArray message = gFaultPrefix
                       + QStringLiteral("Cannot read file \"%1\": it became shorter while it was read\n")
                             .arg(QFile::decodeName(nativePath))
                             .toLocal8Bit();
    TSourceBytes mapped;
    mapped.owner = std::make_shared<const TMapping>(base, span, slot, std::move(message));
    mapped.bytes = QByteArray::fromRawData(static_cast<const char *>(base), qsizetype(size));
    return mapped;
}
