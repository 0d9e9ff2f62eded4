// The two answers zorbel reads: a name word and a position number.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest name kept; the rest of a longer word is read and dropped.
inline constexpr int namelength = 23;

// Reads one word after white space, as "%s" does, keeping its first 23
// bytes; the white space behind it stays in the input. False when the
// input ended before a word began.
bool readname(std::FILE* in, char (&name)[namelength + 1]);

// Reads an integer after white space, as "%i" does: optional sign, then
// decimal, octal after 0, hexadecimal after 0x. A value beyond 32 bits is
// taken as the nearest end of the range. The character behind the number
// stays in the input. Returns 1 for a number, 0 when none was there, EOF
// when the input ended before anything but white space.
int readnumber(std::FILE* in, std::int32_t& value);
