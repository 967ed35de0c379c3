#pragma once
// parlune-compare is a small front and a module. The front, free of Qt,
// answers --count for two files with the same bytes on its own; for
// anything else it loads the module (beside it in the build tree, in
// <libdir>/parlune once installed) and hands it the command line. Loading Qt and its libraries takes longer than
// comparing two identical files of a million lines.

inline constexpr char kCompareModule[] = "parlune-compare-main.so";
inline constexpr char kCompareEntry[] = "ParluneCompareMain";

// The module's entry: takes main's arguments, returns the exit status.
extern "C" int ParluneCompareMain(int argc, char **argv);
using TCompareEntry = decltype(&ParluneCompareMain);
