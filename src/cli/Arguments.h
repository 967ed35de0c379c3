#pragma once
// parlune-compare's command line, read alike by the Qt-free front (which
// answers --count of two equal files itself) and by the module. No Qt.

#include <string>
#include <vector>

enum class TFormat { Rows, Records, Count, Unified };

struct TArguments
{
    TFormat format = TFormat::Rows;
    bool help = false;  // --help: nothing else is read
    bool recursive = false;
    bool exact = false;  // --exact, which also makes case, blanks and empty lines count
    bool stripTrailingCr = false;
    bool ignoreCase = true;
    bool ignoreBlanks = true;
    bool ignoreEmptyLines = true;
    int context = 3;                 // lines around a unified hunk
    std::vector<std::string> files;  // the system's bytes: names need not be UTF-8
    std::string error;               // what is wrong with the command line, if anything
};

// Reads main's arguments up to the first mistake or --help. The number of
// files is not checked here.
TArguments ReadArguments(int argc, char **argv);
