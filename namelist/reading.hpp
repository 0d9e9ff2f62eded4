// The answers typed at the prompts, read from any stream.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest name taken from a typed word; the buffer holds one byte more.
constexpr int wordmax = 31;

enum class answer { given, nonumber, ended };

// Discards the rest of the line, its LF included, or up to end of input.
void clearline(std::FILE* stream);
// Skips white space and takes the word, at most wordmax bytes of it; the
// rest stays in the stream.
answer readword(std::FILE* stream, char word[wordmax + 1]);
// A whole number as "%i" reads it: white space, an optional sign, then
// hexadecimal after 0x or 0X, octal after 0, or decimal. Values beyond
// the signed 32-bit range give the nearest end of it.
answer readnumber(std::FILE* stream, std::int32_t& number);
