// vasket: a 10 by 10 multiplication table under a title, a header row and a
// rule line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* program = "vasket";

// Every message of the program: "vasket: what: why", or "vasket: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// Only the flush, and the close where the file system reports at the end,
// tell whether the table reached standard output; the status to add, 0 or 1.
int closeout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0)
        return 0;
    // A failed stream that left no errno is an EIO, never "Success".
    report("standard output", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// The number right-aligned in width places, as "%2i" and "%5i" print the
// table's values, none of them negative. Formatted by hand: the table is
// the whole run, and 111 formatted prints cost more than the rest of it.
char* rightaligned(char* at, std::int16_t number, int width)
{
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number = static_cast<std::int16_t>(number / 10);
    } while (number != 0);
    for (int pad = width - count; pad > 0; pad--)
        *at++ = ' ';
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

char* text(char* at, const char* words)
{
    while (*words != '\0')
        *at++ = *words++;
    return at;
}

}  // namespace

int main()
{
    char table[1024];
    char* at = text(table, "*****   Multiplication Table   *****\n   |");
    for (std::int16_t column = 1; column <= 10; ++column)
        at = rightaligned(at, column, 5);
    at = text(at, "\n-------------------------------------------------------");
    for (std::int16_t row = 1; row <= 10; ++row) {
        at = text(at, "\n");
        at = rightaligned(at, row, 2);
        at = text(at, " |");
        for (std::int16_t column = 1; column <= 10; ++column) {
            const auto product = static_cast<std::int16_t>(row * column);
            at = rightaligned(at, product, 5);
        }
    }
    // Write errors show in the stream's error flag, read below.
    (void)std::fwrite(table, 1, static_cast<std::size_t>(at - table), stdout);

    return closeout();
}
