#pragma once
// The start of the status a pass ends with ("Changes=N"), as plain bytes for
// parlune-compare's front, which writes it without Qt.

inline constexpr char kChangesPrefixBytes[] = "Changes=";
