#pragma once

#include "console/RequestKind.h"

#include <ostream>

// The tests name the window's request kinds by their numbers, written down
// from the window's tables by hand rather than taken from the enum, so that
// a renumbered kind fails them. These compare and print a kind as its number.
inline bool operator==(RequestKind kind, int number)
{
    return static_cast<int>(kind) == number;
}

inline void PrintTo(RequestKind kind, std::ostream* out)
{
    *out << static_cast<int>(kind);
}
