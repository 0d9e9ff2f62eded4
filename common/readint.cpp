/*
 * Reads one signed number in a single pass over the stream: white space, sign, base prefix,
 * digits, then the cut to 32 bits. The digit loop runs until digitvalue refuses a byte, and that
 * byte goes back, so the next read starts with it.
 */
#include "readint.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

// The value of c as a digit of base, or -1 when it is none.
int digitvalue(int c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // In base 8 the character 8 gives -1, so "08" reads as 0 and leaves the 8.
    return value < base ? value : -1;
}

}  // namespace

IntAnswer readint(std::FILE* stream)
{
    int c;
    do
        c = std::getc(stream);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return {std::ferror(stream) ? IntStatus::error : IntStatus::end};

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(stream);
    }
    int base = 10;
    bool digits = false;
    if (c == '0') {
        // The zero is itself a digit, so "0x" with nothing after it still counts as a number.
        digits = true;
        base = 8;
        c = std::getc(stream);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::getc(stream);
        }
    }

    // Counting stops just past the largest magnitude the range takes, so
    // nothing overflows however many digits follow.
    constexpr std::uint64_t beyond = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    for (int value; (value = digitvalue(c, base)) >= 0; c = std::getc(stream)) {
        digits = true;
        magnitude =
            magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value);
        // Held at 2^31 + 1, the next step gives at most 16 times that plus 15, well within 64
        // bits.
        if (magnitude > beyond)
            magnitude = beyond + 1;
    }
    if (c != EOF)
        (void)std::ungetc(c, stream);
    if (!digits)
        return {c == EOF && std::ferror(stream) ? IntStatus::error : IntStatus::none};

    const std::uint64_t largest = negative ? beyond : beyond - 1;
    IntAnswer answer{IntStatus::number, 0, magnitude > largest};
    if (answer.outside)
        magnitude = largest;
    // Negating 2^31 needs the wider type; the result, -2147483648, fits 32 bits again.
    const auto wide = static_cast<std::int64_t>(magnitude);
    answer.value = static_cast<std::int32_t>(negative ? -wide : wide);
    return answer;
}
