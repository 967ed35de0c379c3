#pragma once
// What a SIGBUS handler for mapped files does, without Qt, for the program
// and for parlune-compare's front alike. Only async-signal-safe calls.
#include <atomic>
#include <csignal>
#include <cstddef>
#include <unistd.h>

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<const char *>::is_always_lock_free
                  && std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only read lock-free atomics");

// Whether the fault is a read past the end of a mapped file's pages (a
// SIGBUS sent by another process carries no address to check).
inline bool IsMappedFileFault(const siginfo_t *info)
{
    return info->si_code == BUS_ADRERR;
}

// Writes message once for the whole process and ends it with status 2. The
// halves of one file are compared on two threads, and both may reach a cut
// short end at once: the second waits here for the end the first makes,
// so that the message is written once.
[[noreturn]] inline void EndOnMappedFault(const char *message, size_t length)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            ::pause();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, length);
    ::_exit(2);
}

// A fault that is not a mapped file's: puts back the handler there was
// before and lets the fault do what it would have done. A real fault
// repeats when the handler returns, now with its own address; a signal
// sent by a process is raised again.
inline void ForwardFault(int sig, const siginfo_t *info, const struct sigaction &previous)
{
    ::sigaction(sig, &previous, nullptr);
    if (info->si_code <= 0)
        ::raise(sig);
}
