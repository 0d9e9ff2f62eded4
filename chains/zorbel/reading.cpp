#include "reading.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The first character that is not white space, or EOF.
int skipspace(std::FILE* in)
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    return c;
}

// The digit's value in the given base, or -1.
int digit(int c, int base)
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

bool readname(std::FILE* in, char (&name)[namelength + 1])
{
    int c = skipspace(in);
    if (c == EOF)
        return false;
    int length = 0;
    for (; c != EOF && !std::isspace(c); c = std::getc(in)) {
        if (length < namelength)
            name[length++] = static_cast<char>(c);
    }
    name[length] = '\0';
    (void)std::ungetc(c, in);  // the white space ends the word, not the line
    return true;
}

int readnumber(std::FILE* in, std::int32_t& value)
{
    int c = skipspace(in);
    if (c == EOF)
        return EOF;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }

    // Only one character can go back, so a lone sign and a 0x without
    // digits stay read, as with the formatted read.
    int base = 10;
    if (c == '0') {
        base = 8;
        c = std::getc(in);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::getc(in);
        }
    } else if (digit(c, 10) < 0) {
        (void)std::ungetc(c, in);
        return 0;
    }

    // Counting stops just past the range, so the magnitude cannot overflow.
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    for (int d; (d = digit(c, base)) >= 0; c = std::getc(in)) {
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    (void)std::ungetc(c, in);

    if (negative)
        value = magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                   : -static_cast<std::int32_t>(magnitude);
    else
        value = magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                                   : static_cast<std::int32_t>(magnitude);
    return 1;
}
