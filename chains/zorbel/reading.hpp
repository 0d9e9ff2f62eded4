// The name word zorbel reads at its name prompt; the position number is
// the shared readint.
#pragma once

#include <cstdio>

// Longest name kept; the rest of a longer word is read and dropped.
inline constexpr int namelength = 23;

// Reads one word after white space, as "%s" does, keeping its first 23
// bytes; the white space behind it stays in the input. False when the
// input ended before a word began.
bool readname(std::FILE* in, char (&name)[namelength + 1]);
