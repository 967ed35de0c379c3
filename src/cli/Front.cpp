// parlune-compare's front (see Entry.h): answers --count for two files with
// the same bytes, and hands every other command line to the module.

#include "cli/Arguments.h"
#include "cli/Entry.h"
#include "cli/SameBytes.h"
#include "base/ChangesPrefix.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <limits.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Whether the command line asks for --count of two files, with no option
// but those the answer for equal bytes does not depend on (the rule). Any
// other command line, a mistaken one included, is the module's to read and
// to report on.
bool countOfTwoFiles(const TArguments &args)
{
    return args.error.empty() && !args.help && args.format == TFormat::Count && !args.recursive
        && !args.stripTrailingCr && args.files.size() == 2;
}

bool knownSame(int argc, char **argv)
{
    const TArguments args = ReadArguments(argc, argv);
    if (!countOfTwoFiles(args))
        return false;
    try {
        TMappedPair pair("parlune-compare: ");
        return pair.Map(args.files[0].c_str(), args.files[1].c_str()) && pair.Same();
    } catch (const std::exception &) {
        return false;  // no memory for a message: the module tries in full
    }
}

// The front's own path: from /proc, or where there is none (a chroot, some
// containers) the name it was started by, made absolute.
bool ownPath(std::string &path, std::string &error)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    if (n > 0 && size_t(n) < sizeof self) {
        path.assign(self, size_t(n));
        return true;
    }
    const int why = n < 0 ? errno : ENAMETOOLONG;
    const auto started = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (started && std::strchr(started, '/') && ::realpath(started, resolved)) {
        path = resolved;
        return true;
    }
    error = std::string("cannot find the command's own folder: ") + std::strerror(why);
    return false;
}

// The module, from the front's own folder (a build tree) or from the
// folder it is installed in, relative to the front's. Named in full: a run
// path would be searched from whoever calls dlopen, which is the sanitizer's
// runtime in a sanitizer build.
void *loadModule(std::string &error)
{
    std::string self;
    if (!ownPath(self, error))
        return nullptr;
    const std::string folder = self.substr(0, self.rfind('/'));
    for (const char *under : {"", "/" PARLUNE_MODULE_FROM_BIN}) {
        const std::string path = folder + under + '/' + kCompareModule;
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        if (void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        error = ::dlerror();
        return nullptr;
    }
    error = std::string(kCompareModule) + " is neither in " + folder + " nor in " + folder + "/" PARLUNE_MODULE_FROM_BIN;
    return nullptr;
}

int fail(const char *what, const char *why)
{
    std::fprintf(stderr, "parlune-compare: %s: %s\n", what, why);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (knownSame(argc, argv)) {
        std::fputs(kChangesPrefixBytes, stdout);
        std::fputs("0\n", stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return fail("cannot write the output", std::strerror(errno));
        return 0;
    }
    std::string error;
    void *module = loadModule(error);
    if (!module)
        return fail("cannot load the comparison", error.c_str());
    const auto entry = reinterpret_cast<TCompareEntry>(::dlsym(module, kCompareEntry));
    if (!entry)
        return fail("cannot load the comparison", ::dlerror());
    return entry(argc, argv);
}
