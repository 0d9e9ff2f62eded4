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
// A whole number as "%i" reads it: decimal, octal after 0, hexadecimal
// after 0x, with an optional sign; values beyond the signed
// 32-bit range give the nearest end of it. No number where one belongs
// is nonumber; the end of input, or a failed read, is ended.
answer readnumber(std::FILE* stream, std::int32_t& number);
