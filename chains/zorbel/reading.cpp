#include "reading.hpp"

#include <algorithm>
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
    return value < base ? value : -1;
}

}  // namespace

bool readname(std::FILE* in, char (&name)[namelength + 1])
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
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

bool readposition(std::FILE* in, std::int32_t& position)
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    int base = 10;
    bool digits = false;
    if (c == '0') {
        digits = true;
        base = 8;
        c = std::getc(in);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::getc(in);
        }
    }

    // Counting stops at the largest magnitude the range takes, so nothing
    // overflows however many digits follow.
    constexpr std::int64_t largest = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (int value; (value = digitvalue(c, base)) >= 0; c = std::getc(in)) {
        digits = true;
        magnitude = std::min(magnitude * base + value, largest);
    }
    if (c != EOF)
        (void)std::ungetc(c, in);
    if (!digits && c == EOF && std::ferror(in))
        return false;

    position = static_cast<std::int32_t>(negative ? -magnitude : std::min(magnitude, largest - 1));
    return true;
}
