// Reads a year the way the formatted read "%i" does, but refuses a number
// that a 16-bit year cannot hold instead of storing something undefined.
#pragma once

#include <cstdint>
#include <cstdio>

enum class answer {
    given,       // the year is stored
    nonumber,    // the answer does not start with a number
    outofrange,  // outside -32768 to 32767
    ended,       // nothing but white space before the end
    failed,      // reading failed
};

// What a read found, and for a failed one the errno that said why, taken
// where the read failed, before anything else can change errno.
struct yearread {
    answer what;
    int error;  // for answer::failed, never 0; else 0
};

// White space, an optional sign, then hexadecimal digits after "0x" or
// "0X", octal digits after "0", decimal digits otherwise; a lone sign is no
// number, a "0x" without digits is 0. The first character that cannot
// continue the number is left for the next read.
yearread readyear(std::FILE* stream, std::int16_t& year);
