/*
 * Reads main's arguments once, left to right, into one TArguments, stopping at the first mistake
 * or at --help. A later option overrides an earlier one. After "--", nothing is an option any
 * more.
 */
#include "cli/Arguments.h"

#include <charconv>
#include <cstring>

TArguments ReadArguments(int argc, char **argv)
{
    TArguments args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // is() matches only while options are still read, so after "--" even "--help" is a file
        // name.
        const auto is = [&](const char *name) { return options && !std::strcmp(a, name); };
        if (is("--")) {
            options = false;
        } else if (is("--help") || is("-h")) {
            args.help = true;
            return args;
        } else if (is("--records")) {
            args.format = TFormat::Records;
        } else if (is("--count")) {
            args.format = TFormat::Count;
        } else if (is("-r") || is("--recursive")) {
            args.recursive = true;
        } else if (is("--exact")) {
            args.exact = true;
            // No option turns these three back on, so after --exact they stay off.
            args.ignoreCase = args.ignoreBlanks = args.ignoreEmptyLines = false;
        } else if (is("--strip-trailing-cr")) {
            args.stripTrailingCr = true;
        } else if (is("--no-ignore-case")) {
            args.ignoreCase = false;
        } else if (is("--no-ignore-blanks")) {
            args.ignoreBlanks = false;
        } else if (is("--no-ignore-empty-lines")) {
            args.ignoreEmptyLines = false;
        } else if (is("-u") || is("--unified")) {
            args.format = TFormat::Unified;
        } else if (options && !std::strncmp(a, "--unified=", 10)) {
            const char *number = a + 10, *end = number + std::strlen(number);
            // A '+' is skipped because from_chars does not take one: "--unified=+5" gives 5.
            // "--unified=" fails on digits == end, "-2" fails on context < 0, and "5x" fails on at
            // != end.
            const char *digits = *number == '+' ? number + 1 : number;
            const auto [at, error] = std::from_chars(digits, end, args.context);
            if (error != std::errc() || at != end || digits == end || args.context < 0) {
                args.error = std::string("--unified takes a number of context lines, not ") + number;
                return args;
            }
            args.format = TFormat::Unified;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            args.error = std::string("unknown option ") + a + " (see --help)";
            return args;
        } else if (a[0] == '\0') {
            args.error = "an empty file name was given";
            return args;
        } else {
            args.files.emplace_back(a);
        }
    }
    return args;
}
