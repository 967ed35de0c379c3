#pragma once
// Whether two regular files hold the same bytes. Equal bytes make equal
// texts under every rule, so --count can answer without reading either file
// as text.

#include <cstdint>
#include <string>

// Two files of one size, mapped whole for reading.
//
// A file cut short while it is mapped faults (SIGBUS) where its pages are
// gone. While a pair is mapped, such a fault writes "<prefix>Cannot read file
// "NAME": it became shorter while it was read" to standard error and ends the
// process with status 2, as the full comparison does; any other such fault
// stays a crash. One pair is mapped at a time.
class TMappedPair
{
public:
    explicit TMappedPair(const char *messagePrefix) : fPrefix(messagePrefix) {}
    ~TMappedPair();
    TMappedPair(const TMappedPair &) = delete;
    TMappedPair &operator=(const TMappedPair &) = delete;

    // Maps both files (names in the system's bytes). False, and nothing
    // mapped, for anything the answer cannot come from: a pipe (which could
    // be read only once), a device, a file that cannot be opened or mapped,
    // two sizes, or a size past what a text may hold. The full comparison
    // then reads the files and reports any trouble. Files of a size of whole
    // pages are opened but not mapped.
    bool Map(const char *leftPath, const char *rightPath);
    bool Mapped() const { return fSide[0].bytes != nullptr; }
    // How Same reads the files: through the mapping or copied out in
    // pieces; by default the faster of the two on the way the system maps
    // them (given for tests). Files not mapped are copied out.
    enum class TWay { Chosen, InPlace, Copied };
    // Whether the mapped files hold the same bytes and neither has grown.
    bool Same(TWay way = TWay::Chosen) const;

private:
    struct TMapped
    {
        int fd = -1;
        const char *bytes = nullptr;
        std::string message;
        int slot = -1;  // with the fault handler
    };
    void unmap();

    std::string fPrefix;
    TMapped fSide[2];
    std::int64_t fSize = 0;
    bool fGuarded = false;  // the fault handler is in place
};
