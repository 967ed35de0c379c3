#include "base/MappedFault.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <unistd.h>

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<const char *>::is_always_lock_free
                  && std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only read lock-free atomics");

namespace MappedFault {
namespace {

// The mappings registered now, for the handler, which may only read what is
// set atomically and call what is async-signal-safe. A slot is in use while
// its start is not 0; it is set last.
struct TSlot
{
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<const char *> message{nullptr};
    std::atomic<size_t> length{0};
};
// More mappings than this at once are refused (the caller reads instead).
constexpr int kSlots = 16;
TSlot gSlots[kSlots];
struct sigaction gPrevious;

void onFault(int sig, siginfo_t *info, void *)
{
    // A read past the end of a mapped file's pages; a SIGBUS sent by another
    // process carries no address to check.
    if (info->si_code == BUS_ADRERR) {
        const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
        for (const TSlot &slot : gSlots) {
            const uintptr_t start = slot.start.load();
            if (start && at >= start && at < slot.end.load())
                EndWith(slot.message.load(), slot.length.load());
        }
    }
    // Not a mapped file's: the handler there was before does what it would
    // have done. A real fault repeats when this returns, now with that
    // handler; a signal sent by a process is raised again.
    ::sigaction(sig, &gPrevious, nullptr);
    if (info->si_code <= 0)
        ::raise(sig);
}

} // namespace

void EndWith(const char *message, size_t length)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            ::pause();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, length);
    ::_exit(2);
}

bool Guard()
{
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    if (::sigaction(SIGBUS, &action, &previous) != 0)
        return false;
    if (previous.sa_sigaction != onFault)
        gPrevious = previous;
    return true;
}

void Unguard()
{
    ::sigaction(SIGBUS, &gPrevious, nullptr);
}

int Register(const void *start, size_t span, const char *message, size_t length)
{
    for (int i = 0; i < kSlots; ++i) {
        TSlot &s = gSlots[i];
        if (s.taken.exchange(true))
            continue;
        s.end = reinterpret_cast<uintptr_t>(start) + span;
        s.message = message;
        s.length = length;
        s.start = reinterpret_cast<uintptr_t>(start);
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    gSlots[slot].start = 0;
    gSlots[slot].taken = false;
}

} // namespace MappedFault
