#include "readyear.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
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

// The errno of the read that just failed; EIO where the stream left none,
// so that a failure is never told as "Success".
yearread failedread()
{
    return {answer::failed, errno != 0 ? errno : EIO};
}

}  // namespace

yearread readyear(std::FILE* stream, std::int16_t& year)
{
    // A read that fails sets errno, and only such a read: what errno held
    // before is not this read's reason.
    errno = 0;
    int c;
    do
        c = std::getc(stream);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return std::ferror(stream) ? failedread() : yearread{answer::ended, 0};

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

    // Counting stops just past 32768, the largest magnitude a year takes,
    // so nothing overflows however many digits follow.
    constexpr int beyond = 32769;
    int magnitude = 0;
    for (int value; (value = digitvalue(c, base)) >= 0; c = std::getc(stream)) {
        digits = true;
        magnitude = std::min(magnitude * base + value, beyond);
    }
    if (c != EOF)
        (void)std::ungetc(c, stream);
    // A read that failed behind the white space leaves no year, or one cut
    // short.
    if (std::ferror(stream))
        return failedread();
    if (!digits)
        return {answer::nonumber, 0};

    const int value = negative ? -magnitude : magnitude;
    if (value < INT16_MIN || value > INT16_MAX)
        return {answer::outofrange, 0};
    year = static_cast<std::int16_t>(value);
    return {answer::given, 0};
}
