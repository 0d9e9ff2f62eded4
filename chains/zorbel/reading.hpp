// The two answers zorbel reads: the name word at its name prompt and the
// position number after it.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest name kept; the rest of a longer word is read and dropped.
inline constexpr int namelength = 23;

// Reads one word after white space, as "%s" does, keeping its first 23
// bytes; the white space behind it stays in the input. False when the
// input ended before a word began.
bool readname(std::FILE* in, char (&name)[namelength + 1]);

// Reads the position as "%i" reads a number: white space, an optional sign,
// then hexadecimal digits after "0x" or "0X", octal digits after "0",
// decimal digits otherwise; a lone sign is no number, a "0x" without digits
// is 0. The first byte that cannot continue the number stays in the input,
// for the menu to take as a command. A number beyond 32 bits gives the
// nearest end of the range, an answer without a number gives 0. False when
// the input ended before anything but white space, or could not be read
// before a number was.
bool readposition(std::FILE* in, std::int32_t& position);
