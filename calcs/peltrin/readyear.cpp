#include "readyear.hpp"

#include <cctype>

namespace {

// The value of ch as a digit of base, or -1 when it is none.
int digitvalue(int ch, int base)
{
    int value;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
        value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
        value = ch - 'A' + 10;
    else
        return -1;
    return value < base ? value : -1;
}

}  // namespace

Answer readyear(std::FILE* stream, std::int16_t& year)
{
    int ch;
    do
        ch = std::getc(stream);
    while (ch != EOF && std::isspace(ch));
    if (ch == EOF)
        return std::ferror(stream) ? Answer::read_error : Answer::end_of_input;

    bool negative = false;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ch = std::getc(stream);
    }

    int base = 10;
    bool digits = false;
    if (ch == '0') {
        digits = true;
        base = 8;
        ch = std::getc(stream);
        // A lone "0x" reads as 0 with the x taken, as the library's own
        // formatted read has it.
        if (ch == 'x' || ch == 'X') {
            base = 16;
            ch = std::getc(stream);
        }
    }

    // 32768 is the largest magnitude a year can have (as -32768); past it
    // the digits are still taken but no longer added up.
    long magnitude = 0;
    for (int value; (value = digitvalue(ch, base)) >= 0; ch = std::getc(stream)) {
        digits = true;
        if (magnitude <= 32768)
            magnitude = magnitude * base + value;
    }
    if (ch != EOF)
        std::ungetc(ch, stream);
    else if (std::ferror(stream))
        return Answer::read_error;

    if (!digits)
        return Answer::no_number;
    if (magnitude > (negative ? 32768 : 32767))
        return Answer::out_of_range;
    year = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
    return Answer::number;
}
