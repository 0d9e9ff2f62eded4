#include "reading.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>

void clearline(std::FILE* stream)
{
    int c;
    do
        c = std::getc(stream);
    while (c != '\n' && c != EOF);
}

answer readword(std::FILE* stream, char word[wordmax + 1])
{
    // The width keeps a long word from running past the buffer.
    static_assert(wordmax == 31, "the conversion below spells the width out");
    if (std::fscanf(stream, "%31s", word) != 1)
        return answer::ended;
    return answer::given;
}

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
    return value < base ? value : -1;
}

}  // namespace

answer readnumber(std::FILE* stream, std::int32_t& number)
{
    int c;
    do
        c = std::getc(stream);
    while (c != EOF && std::isspace(c));
    // A failed read ends the session as the end of input does; the
    // stream's error indicator says it was a failure.
    if (c == EOF)
        return answer::ended;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(stream);
    }
    int base = 10;
    bool digits = false;
    if (c == '0') {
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
        if (magnitude > beyond)
            magnitude = beyond + 1;
    }
    if (c != EOF)
        (void)std::ungetc(c, stream);
    // A sign that the end of input cut off is the end, not an answer.
    if (!digits)
        return c == EOF ? answer::ended : answer::nonumber;

    // A number beyond 32 bits counts as the nearest end of the range.
    const std::uint64_t largest = negative ? beyond : beyond - 1;
    const auto wide = static_cast<std::int64_t>(magnitude > largest ? largest : magnitude);
    number = static_cast<std::int32_t>(negative ? -wide : wide);
    return answer::given;
}
