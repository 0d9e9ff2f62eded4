// The answer to a number prompt, read from a stream the way the formatted
// read "%i" reads it, but with an answer for every input: a number too
// large for 32 bits is marked, not left undefined.
#pragma once

#include <cstdint>
#include <cstdio>

enum class IntStatus {
    number,  // a number was read
    none,    // no number begins here; the byte that ended the try is left
    end,     // the input ended before anything but white space
    error,   // reading failed before a number was read; errno says why
};

struct IntAnswer {
    IntStatus status = IntStatus::none;
    // The number, or the nearest end of the 32-bit range when it lies
    // beyond it.
    std::int32_t value = 0;
    bool outside = false;  // the number written lies beyond 32 bits
};

// Skips white space, takes an optional sign, then hexadecimal digits after
// "0x" or "0X", octal digits after "0", decimal digits otherwise. The first
// byte that cannot continue the number stays in the stream. As with "%i",
// a lone sign is no number and a "0x" without digits is 0, its x taken;
// a read that fails just behind the digits still gives the number, and the
// stream's error indicator tells of the failure.
IntAnswer readint(std::FILE* stream);
